// Registry writes, listings and reads, and spooler form writes, on a fresh
// machine per run: the cost of one operation should not grow with the store.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <platform_test.h>
#include <windows.h>

#include "MachineSetUp.h"

namespace {

const int kValuesPerKey = 13;

class Machine {
public:
    Machine()
    {
        MakeMachineFolder(m_scratch, "kw-store-bench-");
    }

private:
    ScratchFolder m_scratch;
};

HKEY CreateKey(int i)
{
    WCHAR path[64];
    swprintf_s(path, u"SOFTWARE\\Bench\\Media\\M%05d", i);
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    return k;
}

// N values written as records of 13 values, one key each, as the media
// manager stores media.
void BM_RegistryWriteValues(benchmark::State& state)
{
    // The item count is values, not keys: a run of 390 values fills 30 keys of 13 values each.
    const int n = (int)state.range(0);
    for (auto _ : state) {
        // A fresh Machine is built with timing paused. The pause at the end of the scope also
        // keeps its destruction out of the measured time.
        state.PauseTiming();
        {
            Machine machine;
            state.ResumeTiming();
            // Keys are added until n values are placed, so the last key may be partial: n = 400
            // gives 31 keys, and the last holds 10 values.
            for (int i = 0; i * kValuesPerKey < n; ++i) {
                HKEY k = CreateKey(i);
                for (int j = 0; j < kValuesPerKey && i * kValuesPerKey + j < n; ++j) {
                    WCHAR name[16];
                    swprintf_s(name, u"Value%02d", j);
                    // The value encodes key and slot, i * 100 + j, so it stays distinct while j
                    // stays below 100.
                    DWORD v = (DWORD)(i * 100 + j);
                    // SkipWithError only marks the run; the loops go on writing.
                    if (RegSetValueExW(k, name, 0, REG_DWORD, (const BYTE*)&v, sizeof v) != ERROR_SUCCESS)
                        state.SkipWithError("a write failed");
                }
                RegCloseKey(k);
            }
            // Timing is paused before the closing brace, so the Machine's destruction is not
            // timed.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RegistryWriteValues)->Arg(390)->Arg(3900)->Unit(benchmark::kMillisecond);

// Listing N subkeys by index until ERROR_NO_MORE_ITEMS.
void BM_RegistryEnumerateKeys(benchmark::State& state)
{
    const int n = (int)state.range(0);
    Machine machine;
    // The n keys are built once, before timing, and every iteration lists the same unchanged
    // store.
    for (int i = 0; i < n; ++i) RegCloseKey(CreateKey(i));
    HKEY parent = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Bench\\Media", 0, KEY_READ, &parent);
    for (auto _ : state) {
        DWORD index = 0;
        for (;;) {
            WCHAR name[64];
            // The size is reset before each call because RegEnumKeyExW overwrites it with the
            // length of the name it returned.
            DWORD cch = 64;
            // Any failure ends the listing, not only ERROR_NO_MORE_ITEMS. A shortfall then shows
            // in the count check below.
            if (RegEnumKeyExW(parent, index, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            ++index;
        }
        // After the loop, index is the number of keys listed, which must equal n.
        if ((int)index != n) state.SkipWithError("listing lost keys");
    }
    RegCloseKey(parent);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RegistryEnumerateKeys)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// N records of 13 values read as the driver reads a medium: the key opened,
// each value queried, the key closed; the registry unchanged meanwhile.
void BM_RegistryReadRecords(benchmark::State& state)
{
    const int n = (int)state.range(0);
    Machine machine;
    // Every record gets all 13 values, unlike the write benchmark, so every read below expects a
    // full key.
    for (int i = 0; i < n; ++i) {
        HKEY k = CreateKey(i);
        for (int j = 0; j < kValuesPerKey; ++j) {
            WCHAR name[16];
            swprintf_s(name, u"Value%02d", j);
            DWORD v = (DWORD)(i * 100 + j);
            RegSetValueExW(k, name, 0, REG_DWORD, (const BYTE*)&v, sizeof v);
        }
        RegCloseKey(k);
    }
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            WCHAR path[64];
            swprintf_s(path, u"SOFTWARE\\Bench\\Media\\M%05d", i);
            HKEY k = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k) != ERROR_SUCCESS) {
                state.SkipWithError("a key was lost");
                // A missing key ends this iteration's pass, since its values cannot be queried.
                break;
            }
            for (int j = 0; j < kValuesPerKey; ++j) {
                WCHAR name[16];
                swprintf_s(name, u"Value%02d", j);
                DWORD v = 0, cb = sizeof v;
                // A value counts as lost if the query fails or if it differs from the i * 100 + j
                // written above.
                if (RegQueryValueExW(k, name, nullptr, nullptr, (BYTE*)&v, &cb) != ERROR_SUCCESS ||
                    v != (DWORD)(i * 100 + j))
                    state.SkipWithError("a value was lost");
            }
            RegCloseKey(k);
        }
    }
    // Each record costs 15 registry calls: one open, 13 queries and one close.
    state.SetItemsProcessed(state.iterations() * n * (kValuesPerKey + 2));
}
BENCHMARK(BM_RegistryReadRecords)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// N forms added to one printer.
void BM_SpoolerAddForms(benchmark::State& state)
{
    const int n = (int)state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        {
            Machine machine;
            // The printer is added with timing paused. Only the AddFormW calls are timed.
            PRINTER_INFO_2W info{};
            info.pPrinterName = const_cast<LPWSTR>(u"Bench");
            info.pDriverName = const_cast<LPWSTR>(u"Bench Driver");
            info.pPortName = const_cast<LPWSTR>(u"USB001");
            HANDLE h = AddPrinterW(nullptr, 2, (LPBYTE)&info);
            state.ResumeTiming();
            for (int i = 0; i < n; ++i) {
                WCHAR name[32];
                swprintf_s(name, u"Label %05d", i);
                FORM_INFO_1W f{};
                f.pName = name;
                // The width grows with i, so forms differ in size as well as name: form 0 is 50000
                // by 30000 and form 1 is 50001 by 30000.
                f.Size = {50000 + i, 30000};
                f.ImageableArea = {0, 0, 50000 + i, 30000};
                if (!AddFormW(h, 1, (LPBYTE)&f)) state.SkipWithError("a form was refused");
            }
            // The printer handle is closed with timing paused, before the Machine goes out of
            // scope.
            state.PauseTiming();
            ClosePrinter(h);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SpoolerAddForms)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
