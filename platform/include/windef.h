// Basic Windows data types, as 64-bit Windows defines their sizes:
// LONG and DWORD are 32 bits, WCHAR is a 16-bit UTF-16 code unit.
#pragma once

#include <cstddef>
#include <cstdint>

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

typedef uint8_t BYTE;
typedef uint16_t WORD;
// DWORD, LONG and ULONG are built on the fixed-width types rather than on long, so they stay 32
// bits on targets where long is 64. The record layouts asserted in wingdi.h rely on these sizes.
typedef uint32_t DWORD;
typedef uint64_t DWORD64;
typedef uint64_t ULONGLONG;
typedef int64_t LONGLONG;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef unsigned char UCHAR;
// WCHAR is char16_t rather than wchar_t, so a wchar_t string or an L literal does not convert to
// LPCWSTR. Literals need the u prefix that TEXTW and WIDEN add.
typedef char16_t WCHAR;
// BOOL is a 32-bit int, not bool, so any nonzero value counts as true. A test such as x == TRUE
// can miss a true value other than 1.
typedef int32_t BOOL;
typedef BYTE BOOLEAN;
typedef float FLOAT;
typedef void VOID;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef LONG_PTR SSIZE_T;
typedef LONG HRESULT;

typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef WORD* PWORD;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef INT* PINT;
typedef UINT* PUINT;
typedef ULONG* PULONG;
typedef CHAR* PSTR;
typedef CHAR* LPSTR;
typedef const CHAR* PCSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* PWSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* PCWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* PWCHAR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Wide literal: L"..." on Windows; here the literal is UTF-16 (char16_t).
#define WIDEN2(x) u##x
// The extra level lets a macro argument expand before the u is pasted on, so WIDEN(NAME) works
// when NAME is a macro for a narrow literal. TEXTW pastes at once and takes only a literal.
#define WIDEN(x) WIDEN2(x)
#define TEXTW(x) u##x

#define MAX_PATH 260

#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE
#define __stdcall
#define __cdecl

// ---------------------------------------------------------------------------
// Handles, geometry and a few more base types.

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
// Each handle is a pointer to its own empty struct, so passing an HDC where an HBITMAP is wanted
// fails to compile. Any of them still converts implicitly to HANDLE and HGDIOBJ, which are void
// pointers.
#define DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__* name
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HSURF);
DECLARE_HANDLE(HDEV);
DECLARE_HANDLE(DHPDEV);
DECLARE_HANDLE(DHSURF);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HRSRC);
DECLARE_HANDLE(HGLRC);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HGDIOBJ;
typedef HKEY* PHKEY;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef DWORD COLORREF;
typedef DWORD LCID;
typedef DWORD LCTYPE;
typedef WORD LANGID;
typedef DWORD ACCESS_MASK;
typedef ULONG FLONG;
typedef LONG LSTATUS;
typedef int errno_t;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef double DOUBLE;
typedef void* PSECURITY_DESCRIPTOR;

// Procedure addresses are cast to their real type before a call; the type
// void (*)() converts to and from any function pointer without a warning.
typedef void (*FARPROC)();
typedef void (*NEARPROC)();
typedef void (*PROC)();

// The anonymous struct, u and QuadPart share the same eight bytes, and which half LowPart overlays
// depends on byte order. On a little-endian target a QuadPart of 0x100000002 reads as LowPart 2
// and HighPart 1.
typedef union _LARGE_INTEGER {
    struct { DWORD LowPart; LONG HighPart; };
    struct { DWORD LowPart; LONG HighPart; } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
    struct { DWORD LowPart; DWORD HighPart; };
    struct { DWORD LowPart; DWORD HighPart; } u;
    ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

typedef struct tagPOINT { LONG x; LONG y; } POINT, *PPOINT, *LPPOINT;
typedef struct _POINTL { LONG x; LONG y; } POINTL, *PPOINTL;
typedef struct tagSIZE { LONG cx; LONG cy; } SIZE, *PSIZE, *LPSIZE;
typedef SIZE SIZEL;
typedef SIZE* PSIZEL;
typedef struct tagRECT { LONG left; LONG top; LONG right; LONG bottom; } RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct _RECTL { LONG left; LONG top; LONG right; LONG bottom; } RECTL, *PRECTL, *LPRECTL;
typedef struct tagPOINTS { SHORT x; SHORT y; } POINTS;

typedef struct _FILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; } FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// Each argument is masked to its width before the shift, so wider values lose their upper bits:
// MAKEWORD(0x34, 0x12) is 0x1234 and MAKELONG(1, 2) is 0x20001.
#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
// The shift runs on a pointer-sized value and the cast to WORD then drops everything above bit 31,
// so HIWORD of a 64-bit value gives bits 16 to 31.
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))
// The sublanguage goes above bit 10 and the primary language into the low ten bits:
// MAKELANGID(0x09, 0x01) is 0x409.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))

#ifndef _countof
// This works only on a true array; given a pointer it yields the pointer size divided by the
// element size.
#define _countof(a) (sizeof(a) / sizeof((a)[0]))
#endif

#define UNREFERENCED_PARAMETER(P) (void)(P)

#define IN
#define OUT
#define OPTIONAL
#define CONST const
#define FAR
#define NEAR
#define WINGDIAPI
#define WINUSERAPI
#define WINBASEAPI
#define WINADVAPI
#define WINSPOOLAPI
#define NTAPI

#pragma GCC visibility pop
