#define PRISMEL_API __attribute__((visibility("default")))
