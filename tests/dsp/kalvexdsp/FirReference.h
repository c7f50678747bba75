// Test helpers for the filter tests: a scratch folder, raw little-endian
// vector files, and runs of fir_reference.py (numpy / scipy), which writes
// the reference vectors the code is compared with.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunCommand.h"

#include "platform/ipp/ippcore.h"

#include "KalvexScripts.h"

using cf = std::complex<float>;

// A scratch folder removed with its files at the end of the scope.
class ScratchDir {
public:
    ScratchDir()
    {
        char tmpl[] = "/tmp/orvane_fir_XXXXXX";
        const char* p = mkdtemp(tmpl);
        if (p)
            _path = p;
    }
    ~ScratchDir()
    {
        if (!_path.empty())
            std::system(("rm -rf '" + _path + "'").c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return _path; }
    std::string File(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

template <class T>
std::vector<T> ReadRaw(const std::string& path)
{
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    std::vector<T> v;
    if (!f)
        return v;
    const auto bytes = static_cast<size_t>(f.tellg());
    v.resize(bytes / sizeof(T));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(T)));
    return v;
}

template <class T>
void WriteRaw(const std::string& path, const T* data, size_t count)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count * sizeof(T)));
}

// Runs fir_reference.py with the arguments; true when it exited with 0.
inline bool RunFirReference(const std::string& args)
{
    test_aids::CommandOptions merged;
    merged.mergeErr = true;
    const test_aids::CommandResult r = test_aids::RunPython(KalvexScript("fir_reference.py"),
                                                            test_aids::SplitWords(args), merged);
    if (!r.Ok())
        ADD_FAILURE() << "fir_reference.py " << args << " failed:\n" << r.out;
    return r.Ok();
}

// Largest |a[i] - b[i]| over the common length (infinity when the lengths
// differ).
template <class A, class B>
double MaxAbsDiff(const std::vector<A>& a, const std::vector<B>& b)
{
    if (a.size() != b.size())
        return INFINITY;
    double m = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, static_cast<double>(std::abs(a[i] - static_cast<A>(b[i]))));
    return m;
}

inline std::vector<cf> RandomSignal(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<cf> v(n);
    for (auto& x : v)
        x = cf(d(rng), d(rng));
    return v;
}

inline Ipp32fc* AsIpp(cf* p) { return reinterpret_cast<Ipp32fc*>(p); }
inline const Ipp32fc* AsIpp(const cf* p) { return reinterpret_cast<const Ipp32fc*>(p); }
