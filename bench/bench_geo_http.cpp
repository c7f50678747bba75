// Geo file benchmarks: forecast read with its three regriddings, world map
// load, and HTTP download throughput against the curl command on the same
// file from the same local server.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "geo/map/AppGuiLoadFiles.h"
#include "geo/forecast/GeoForecastField.h"
#include "platform/net/HttpDownload.h"
#include "platform/net/LocalHttpServer.h"

namespace fs = std::filesystem;

namespace {

// The folder name carries the process id, so runs at the same time get separate folders. It is
// made once on the first call and removed by main after every benchmark has run.
fs::path BenchDir()
{
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("orvane_bench_geo_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// A forecast file of random fields, written as CDL and turned into netCDF.
std::string ForecastFile()
{
    // Built once: three 91 x 90 fields of random values between 1 and 100 (seed 7) beside lat, lon
    // and alt axes. An empty string records that ncgen failed, and because it is kept in the
    // static, later calls do not run ncgen again.
    static const std::string path = [] {
        const fs::path cdl = BenchDir() / "forecast.cdl";
        const fs::path nc = BenchDir() / "forecast.nc";
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(1.0f, 100.0f);
        std::ofstream f(cdl);
        f << "netcdf forecast {\ndimensions:\n lat = 91 ;\n lon = 90 ;\n alt = 3 ;\nvariables:\n"
             " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n float lon(lon) ;\n  lon:units = \"degrees_east\" ;\n"
             " float alt(alt) ;\n  alt:units = \"km\" ;\n float tec(lat, lon) ;\n  tec:units = \"TECu\" ;\n"
             " float NmF2(lat, lon) ;\n  NmF2:units = \"m-3\" ;\n float HmF2(lat, lon) ;\n  HmF2:units = \"km\" ;\ndata:\n";
        // Writes one comma-separated variable; for n = 3 and "alt" the line reads " alt = a, b, c
        // ;".
        auto values = [&](const char* name, int n) {
            f << " " << name << " = ";
            for (int i = 0; i < n; ++i)
                f << (i ? ", " : "") << u(rng);
            f << " ;\n";
        };
        values("lat", 91);
        values("lon", 90);
        values("alt", 3);
        values("tec", 91 * 90);
        values("NmF2", 91 * 90);
        values("HmF2", 91 * 90);
        f << "}\n";
        f.close();
        // Needs the ncgen tool on the PATH; any nonzero exit gives the empty path that
        // BM_ForecastReadAndRegrid skips on.
        if (std::system(("ncgen -o " + nc.string() + " " + cdl.string()).c_str()) != 0)
            return std::string();
        return nc.string();
    }();
    return path;
}

void BM_ForecastReadAndRegrid(benchmark::State& state)
{
    const std::string file = ForecastFile();
    if (file.empty()) {
        state.SkipWithError("ncgen failed");
        return;
    }
    CGeoForecastField field;
    std::vector<float> tec(FORECAST_GRID_SIZE), hmf2(FORECAST_GRID_SIZE), nmf2(FORECAST_GRID_SIZE);
    char u1[32], u2[32], u3[32];
    for (auto _ : state) {
        // Each iteration reads the whole file again into the three output grids; a nonzero result
        // marks the run as an error, but the loop still goes on.
        const int r = field.ReadNetCDF(file.c_str(), tec.data(), hmf2.data(), nmf2.data(), u1, u2, u3);
        if (r != 0)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(tec.data());
    }
    state.SetLabel("target < 30 ms");
}
BENCHMARK(BM_ForecastReadAndRegrid)->Unit(benchmark::kMillisecond);

void BM_WorldMapLoad(benchmark::State& state)
{
    std::vector<GeoPolygon> shapes;
    for (auto _ : state) {
        // The same vector is passed to every read; the shapes counter reports its size after the
        // last one.
        if (AppGuiGeoShapeRead(&shapes, ORVANE_SOURCE_DIR "/geo/GeoFiles/mappe.csv") != 0)
            state.SkipWithError("map read failed");
        benchmark::DoNotOptimize(shapes.data());
    }
    state.counters["shapes"] = static_cast<double>(shapes.size());
    state.SetLabel("target < 200 ms");
}
BENCHMARK(BM_WorldMapLoad)->Unit(benchmark::kMillisecond);

// Each iteration fetches the same 128 MiB body once with our download and
// once with the curl command; the counters give both rates and their ratio.
void BM_DownloadVsCurlCommand(benchmark::State& state)
{
    LocalHttpServer server;
    // A 128 MiB body (134,217,728 bytes), zero apart from one random byte every 4096, which sets
    // 32,768 bytes.
    auto body = std::make_shared<std::string>(size_t{128} << 20, '\0');
    std::mt19937 rng(3);
    for (size_t i = 0; i < body->size(); i += 4096)
        (*body)[i] = static_cast<char>(rng());
    LocalHttpServer::Response r;
    r.shared = body;
    server.Route("/file.bin", r);
    const std::string url = server.url("/file.bin");
    const fs::path ours = BenchDir() / "ours.bin";
    const fs::path theirs = BenchDir() / "curl.bin";
    // --noproxy '*' keeps curl from going through a proxy set in the environment, so both clients
    // talk to the local server directly; -s hides its progress output.
    const std::string cmd = "curl -s --noproxy '*' -o " + theirs.string() + " " + url;
    double oursSeconds = 0, curlSeconds = 0;
    for (auto _ : state) {
        // Ours runs first and curl second in every iteration, each timed by the steady clock.
        auto t0 = std::chrono::steady_clock::now();
        const HttpDownloadResult res = HttpDownloadToFile(url.c_str(), ours.c_str(), HttpDownloadOptions{});
        auto t1 = std::chrono::steady_clock::now();
        const int rc = std::system(cmd.c_str());
        auto t2 = std::chrono::steady_clock::now();
        // A download only counts as good if the call succeeded and both files match the body size
        // exactly.
        if (res.code != HTTP_DL_OK || rc != 0 || fs::file_size(ours) != body->size() ||
            fs::file_size(theirs) != body->size())
            state.SkipWithError("download failed");
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        curlSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // The total MiB is 128 times the iteration count, 640 with five iterations. Ratio is curl's
    // time over ours, so above 1 means ours was faster: for example, curl 2 s and ours 2.5 s give
    // 0.8, the target.
    const double mib = static_cast<double>(body->size()) / (1 << 20) * static_cast<double>(state.iterations());
    state.counters["ours_MiBps"] = mib / oursSeconds;
    state.counters["curl_MiBps"] = mib / curlSeconds;
    state.counters["ratio"] = curlSeconds / oursSeconds;
    state.SetLabel("target ratio >= 0.8");
    fs::remove(ours);
    fs::remove(theirs);
}
BENCHMARK(BM_DownloadVsCurlCommand)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// main is written out here, rather than taken from BENCHMARK_MAIN, so the temporary folder is
// removed once all benchmarks have finished.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(BenchDir());
    return 0;
}
