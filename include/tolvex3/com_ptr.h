// Ownership helpers for hosts: an interface pointer that releases its reference, and a string that frees itself.
// Header-only so that a host needs nothing beyond the runtime library to use them.
#pragma once

#include <string>
#include <utility>

#include "tolvex3/runtime.h"

namespace tolvex3 {

template <class T> class com_ptr {
  public:
    com_ptr() = default;
    // Takes over a reference the caller already owns.
    static com_ptr adopt(T* p) {
        com_ptr r;
        r.p_ = p;
        return r;
    }
    com_ptr(const com_ptr& other) : p_(other.p_) {
        if (p_)
            p_->AddRef();
    }
    com_ptr(com_ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    com_ptr& operator=(com_ptr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~com_ptr() { reset(); }

    void reset() {
        if (T* p = std::exchange(p_, nullptr))
            p->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-arguments: releases what is held and exposes the slot.
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    T* detach() { return std::exchange(p_, nullptr); }

    template <class U> HRESULT query(REFIID iid, com_ptr<U>& out) const {
        return p_ ? p_->QueryInterface(iid, out.put_void()) : E_POINTER;
    }

  private:
    T* p_ = nullptr;
};

// A BSTR that frees itself.
class unique_bstr {
  public:
    unique_bstr() = default;
    explicit unique_bstr(BSTR owned) : s_(owned) {}
    explicit unique_bstr(const char16_t* text) : s_(SysAllocString(text)) {}
    unique_bstr(const unique_bstr&) = delete;
    unique_bstr& operator=(const unique_bstr&) = delete;
    unique_bstr(unique_bstr&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
    unique_bstr& operator=(unique_bstr&& other) noexcept {
        std::swap(s_, other.s_);
        return *this;
    }
    ~unique_bstr() { SysFreeString(s_); }

    BSTR get() const { return s_; }
    BSTR* put() {
        SysFreeString(std::exchange(s_, nullptr));
        return &s_;
    }
    BSTR detach() { return std::exchange(s_, nullptr); }
    std::u16string str() const { return s_ ? std::u16string(s_, SysStringLen(s_)) : std::u16string(); }

  private:
    BSTR s_ = nullptr;
};

} // namespace tolvex3
