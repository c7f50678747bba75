// Helpers of the DAB tests: scratch folders, the Python test-signal
// generator (dabgen.py), its sidecar and the 'key value' reports of the
// Python checkers (dabgen_check.py, welle_check.py, dab_sidecar.py).
#pragma once

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RunCommand.h"

namespace dabtest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        char tmpl[] = "/tmp/orvane-dab-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (made != nullptr)
            _dir = made;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        fs::remove_all(_dir, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return _dir; }
    std::string file(const std::string& name) const { return (_dir / name).string(); }

private:
    fs::path _dir;
};

// The folder of the Python DAB scripts (this folder of the source tree).
inline std::string ScriptDir()
{
    return std::string(ORVANE_SOURCE_DIR) + "/tests/dab";
}

inline std::string Python(const std::string& script, const std::string& args)
{
    return std::string(ORVANE_PYTHON) + " " + ScriptDir() + "/" + script + " " + args;
}

// Standard output of a command line run by the shell (the generator's
// arguments are quoted for it); status: its exit status.
inline std::string RunCapture(const std::string& cmd, int* status = nullptr)
{
    const test_aids::CommandResult r = test_aids::RunShell(cmd);
    if (status)
        *status = r.status;
    return r.out;
}

// Runs the commands at the same time (a shell with '&' and 'wait'); returns
// their standard outputs in order and each exit status in statuses.
inline std::vector<std::string> RunParallel(const std::vector<std::string>& cmds, const fs::path& dir,
                                            std::vector<int>* statuses = nullptr)
{
    std::string script;
    for (size_t i = 0; i < cmds.size(); ++i) {
        const std::string out = (dir / ("par_" + std::to_string(i) + ".out")).string();
        const std::string rc = (dir / ("par_" + std::to_string(i) + ".rc")).string();
        script += "(" + cmds[i] + " > '" + out + "'; echo $? > '" + rc + "') & ";
    }
    script += "wait";
    const std::string file = (dir / "par.sh").string();
    if (FILE* f = std::fopen(file.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    std::system(("sh '" + file + "'").c_str());
    std::vector<std::string> outs;
    if (statuses)
        statuses->clear();
    for (size_t i = 0; i < cmds.size(); ++i) {
        std::string text;
        for (const char* ext : {".out", ".rc"}) {
            std::string body;
            if (FILE* f = std::fopen((dir / ("par_" + std::to_string(i) + ext)).string().c_str(), "r")) {
                std::array<char, 512> buf{};
                size_t n;
                while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
                    body.append(buf.data(), n);
                std::fclose(f);
            }
            if (std::string(ext) == ".out")
                text = body;
            else if (statuses)
                statuses->push_back(body.empty() ? -1 : std::atoi(body.c_str()));
        }
        outs.push_back(text);
    }
    return outs;
}

// 'key value' lines -> map (the value is the rest of the line).
class KeyValues {
public:
    explicit KeyValues(const std::string& text)
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            const auto sp = line.find(' ');
            if (sp == std::string::npos)
                _kv[line] = "";
            else
                _kv[line.substr(0, sp)] = line.substr(sp + 1);
        }
    }
    bool has(const std::string& k) const { return _kv.count(k) != 0; }
    std::string str(const std::string& k) const
    {
        const auto it = _kv.find(k);
        return it == _kv.end() ? std::string() : it->second;
    }
    double num(const std::string& k, double dflt = -1e300) const
    {
        const auto it = _kv.find(k);
        if (it == _kv.end() || it->second.empty() || it->second == "None")
            return dflt;
        return std::strtod(it->second.c_str(), nullptr);
    }
    long integer(const std::string& k, long dflt = -1) const
    {
        const auto it = _kv.find(k);
        if (it == _kv.end() || it->second.empty() || it->second == "None")
            return dflt;
        return std::strtol(it->second.c_str(), nullptr, 0);
    }
    const std::map<std::string, std::string>& all() const { return _kv; }

private:
    std::map<std::string, std::string> _kv;
};

// Runs dabgen.py with the given options (see its --help); true on success.
inline bool Generate(const std::string& options)
{
    return std::system(Python("dabgen.py", options).c_str()) == 0;
}

// The sidecar written by dabgen.py --json, flattened by dab_sidecar.py.
inline KeyValues Sidecar(const std::string& json)
{
    return KeyValues(RunCapture(Python("dab_sidecar.py", json)));
}

inline bool WelleCliInstalled()
{
    return std::system("command -v welle-cli > /dev/null 2>&1") == 0;
}

} // namespace dabtest
