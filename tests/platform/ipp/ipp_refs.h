// Reference vectors made by make_refs.py (numpy / scipy.signal), produced on
// first use next to the test program and shared by every test process (the directory name carries a hash of the script, so an edited
// script makes new references).
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace ipprefs {

// One manifest line: kind and name, then key=value tokens; dir is the folder that holds the array
// files named by those values.
struct RefCase {
    std::string kind;
    std::string name;
    std::map<std::string, std::string> kv;
    std::filesystem::path dir;

    const std::string& Str(const std::string& key) const
    {
        auto it = kv.find(key);
        // A missing key throws, and gtest reports the thrown exception as a failure of the running
        // test.
        if (it == kv.end())
            throw std::runtime_error("reference case " + name + " has no key " + key);
        return it->second;
    }
    // std::stoi and std::stod also throw when the value is not a number.
    int Int(const std::string& key) const { return std::stoi(Str(key)); }
    double Num(const std::string& key) const { return std::stod(Str(key)); }

    // The float64 array named by the key.
    std::vector<double> Array(const std::string& key) const
    {
        // The file holds raw float64 values in the machine's byte order; reading stops at the
        // first short read, so a trailing partial value is dropped.
        const auto path = dir / (Str(key) + ".f64");
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot open " + path.string());
        std::vector<double> out;
        double v;
        while (in.read(reinterpret_cast<char*>(&v), sizeof v))
            out.push_back(v);
        return out;
    }
    std::vector<float> Floats(const std::string& key) const
    {
        const auto d = Array(key);
        return std::vector<float>(d.begin(), d.end());
    }
    std::vector<std::complex<double>> Complex(const std::string& key) const
    {
        const auto d = Array(key);
        // Values come as interleaved re, im pairs; an odd trailing value is ignored.
        std::vector<std::complex<double>> out(d.size() / 2);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = {d[2 * i], d[2 * i + 1]};
        return out;
    }
};

inline std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the script once (per script version) and parses its manifest.
inline const std::vector<RefCase>& AllCases()
{
    // Function-local static: the lambda runs once per process, and calls that arrive during the
    // first one wait for it to finish.
    static const std::vector<RefCase> cases = [] {
        namespace fs = std::filesystem;
        const fs::path script = fs::path(ORVANE_TEST_SOURCE_DIR) / "make_refs.py";
        const std::size_t hash = std::hash<std::string>{}(ReadFile(script));
        // The reference folder sits next to the test binary, which is found through
        // /proc/self/exe.
        const fs::path home = fs::read_symlink("/proc/self/exe").parent_path();
        const fs::path dir = home / ("ipp_refs_" + std::to_string(hash));
        // Only cases.txt marks a finished folder; the script writes into a per-process temp folder
        // first, so a reader never sees half a set.
        if (!fs::exists(dir / "cases.txt")) {
            const fs::path tmp = home / ("ipp_refs_tmp_" + std::to_string(::getpid()));
            fs::remove_all(tmp);
            const std::string cmd = std::string(ORVANE_PYTHON) + " \"" + script.string() + "\" \"" + tmp.string() + "\"";
            if (std::system(cmd.c_str()) != 0)
                throw std::runtime_error("reference script failed: " + cmd);
            std::error_code ec;
            fs::rename(tmp, dir, ec); // another process may have won the race
            // After a successful rename tmp no longer exists; after a lost race this removes the
            // duplicate copy.
            fs::remove_all(tmp, ec);
        }
        std::vector<RefCase> out;
        std::ifstream in(dir / "cases.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream ls(line);
            RefCase c;
            c.dir = dir;
            ls >> c.kind >> c.name;
            std::string tok;
            while (ls >> tok) {
                const auto eq = tok.find('=');
                // A token without '=' gives npos, and npos + 1 wraps to 0, so the key and the
                // value both become the whole token.
                c.kv[tok.substr(0, eq)] = tok.substr(eq + 1);
            }
            // Blank lines leave kind empty and are skipped.
            if (!c.kind.empty())
                out.push_back(std::move(c));
        }
        if (out.empty())
            throw std::runtime_error("no reference cases in " + dir.string());
        return out;
    }();
    return cases;
}

// Returns copies of the cases of one kind, in manifest order.
inline std::vector<RefCase> Cases(const std::string& kind)
{
    std::vector<RefCase> out;
    for (const auto& c : AllCases())
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

} // namespace ipprefs
