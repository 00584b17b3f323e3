// The component runtime's calls: apartments, object creation by class identifier or ProgID, strings, variants,
// the thread's error info, and the registration of in-process servers in the per-user registry file.
#pragma once

#include "tolvex3/unknown.h"

// Where servers are registered: the file named by TOLVEX_REGISTRY, else $XDG_CONFIG_HOME/tolvex3/registry,
// else ~/.config/tolvex3/registry.

// Creation contexts; the component asks for CLSCTX_ALL_SERVERS (23) when it creates frames.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_ALL_SERVERS = 0x17;

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Class objects registered in-process with CoRegisterClassObject.
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

extern "C" {

// Every thread that creates or uses objects enters an apartment first and leaves it when done.
// S_FALSE when the thread was already initialised with the same model.
HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
void CoUninitialize();

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
// Makes a class object of this process creatable by class identifier ahead of the registry file.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags, DWORD* lpdwRegister);
HRESULT CoRevokeClassObject(DWORD dwRegister);

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
// The ProgID registered for the class; the caller frees it with CoTaskMemFree.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}": cchMax must hold 39 characters; returns the count written or 0.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
void* CoTaskMemAlloc(size_t cb);
void CoTaskMemFree(void* pv);

BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);
UINT SysStringByteLen(BSTR bstr);

void VariantInit(VARIANTARG* pvarg);
// Releases what the variant owns (string, interface) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANTARG* pvarg);
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
// Replaces the thread's current error info (null clears it).
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Hands the thread's current error info to the caller and clears it; S_FALSE when there is none.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

// Loads an in-process server and runs its DllRegisterServer or DllUnregisterServer.
HRESULT TolvexRegisterServer(const char* module_path);
HRESULT TolvexUnregisterServer(const char* module_path);
// Loads an in-process server and makes its class creatable in this process, as CoRegisterClassObject does for a
// class object of the process itself: creation finds it ahead of the registry file, which is neither read nor
// written. *lpdwRegister is the cookie for CoRevokeClassObject; the server stays loaded.
HRESULT TolvexLoadServerClass(const char* module_path, REFCLSID rclsid, DWORD* lpdwRegister);

} // extern "C"
