#pragma once
// Builders of the plain entry functions that the ordinal table hands out.
#include <new>
#include <span>

#include "prismel/ordinals.h"

namespace prismel {

template <auto Member>
struct Thunk;

template <class C, class R, class... A, R (C::*Member)(A...)>
struct Thunk<Member> {
    static R call(C* self, A... a) { return (self->*Member)(a...); }
};

template <class C, class R, class... A, R (C::*Member)(A...) const>
struct Thunk<Member> {
    static R call(const C* self, A... a) { return (self->*Member)(a...); }
};

template <class C, class... A>
C* Construct(C* storage, A... a) {
    return new (storage) C(a...);
}

template <class C>
C* CopyConstruct(C* storage, const C* source) {
    return new (storage) C(*source);
}

template <class C>
void Destroy(C* object) {
    object->~C();
}

template <class C>
C* Assign(C* object, const C* source) {
    *object = *source;
    return object;
}

template <class F>
PrismelEntry Entry(F* f) {
    return reinterpret_cast<PrismelEntry>(f);
}

// Each module hands its entries to the table through a function of this kind.
using OrdinalSpan = std::span<const PrismelOrdinal>;

}  // namespace prismel

#define PRISMEL_MEMBER(ordinal, name, member) {ordinal, name, ::prismel::Entry(&::prismel::Thunk<member>::call)}
#define PRISMEL_PLAIN(ordinal, name, fn) {ordinal, name, ::prismel::Entry(fn)}
