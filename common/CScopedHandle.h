// Owners of Win32 resources: one close call each, movable, never copied.
#pragma once

#include <winsock2.h>
#include <windows.h>

template <typename T, typename Traits>
class CScopedResource {
public:
    CScopedResource() = default;
    explicit CScopedResource(T value) : m_value(value) {}
    ~CScopedResource() { Reset(); }
    CScopedResource(const CScopedResource&) = delete;
    CScopedResource& operator=(const CScopedResource&) = delete;
    CScopedResource(CScopedResource&& other) noexcept : m_value(other.Release()) {}
    CScopedResource& operator=(CScopedResource&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    T Get() const { return m_value; }
    bool IsValid() const { return Traits::IsValid(m_value); }
    // Gives up ownership without closing.
    T Release()
    {
        T value = m_value;
        m_value = Traits::Empty();
        return value;
    }
    // Closes what is held (if anything) and takes value; the close call's result, true when nothing was held.
    bool Reset(T value = Traits::Empty())
    {
        bool closed = true;
        if (Traits::IsValid(m_value)) closed = Traits::Close(m_value);
        m_value = value;
        return closed;
    }

private:
    T m_value = Traits::Empty();
};

struct CWinHandleTraits {
    static HANDLE Empty() { return nullptr; }
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool Close(HANDLE h) { return CloseHandle(h) != FALSE; }
};

struct CSocketTraits {
    static SOCKET Empty() { return INVALID_SOCKET; }
    static bool IsValid(SOCKET s) { return s != INVALID_SOCKET; }
    static bool Close(SOCKET s) { return closesocket(s) == 0; }
};

struct CRegKeyTraits {
    static HKEY Empty() { return nullptr; }
    static bool IsValid(HKEY k) { return k != nullptr; }
    static bool Close(HKEY k) { return RegCloseKey(k) == ERROR_SUCCESS; }
};

typedef CScopedResource<HANDLE, CWinHandleTraits> CScopedHandle; // kernel objects: files, devices, events, threads
typedef CScopedResource<SOCKET, CSocketTraits> CSocketHandle;
typedef CScopedResource<HKEY, CRegKeyTraits> CRegKey;
