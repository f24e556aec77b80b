#pragma once
// The pause after closing a port, 1000 ms; tests shorten it.
namespace prismel::serial_port {

unsigned ClosePauseMs();
void SetClosePauseMs(unsigned ms);

}  // namespace prismel::serial_port
