// SPDX-License-Identifier: GPL-3.0-or-later
// How long one keystroke's search takes on a 10,000-entry catalogue, beside
// the baselines it is measured against:
//  - BM_LiteralFilter: the search with nothing precomputed, every field
//    lower-cased afresh on every run;
//  - BM_ProxyModelFilter: the usual Qt way, a case-insensitive fixed-string
//    filter in a QSortFilterProxyModel over one line per entry;
//  - BM_ScanFloor: one counting pass over all searched text, pre-lowered and
//    joined into one UTF-8 buffer, with the same byte search and no per-entry
//    work at all.
#include "bench/BenchCatalogue.h"
#include "catalogue/ByteSearch.h"
#include "catalogue/Catalogue.h"
#include "tests/support/LiteralSearch.h"

#include <QSortFilterProxyModel>
#include <QStringListModel>

#include <benchmark/benchmark.h>

namespace {

void needleArguments(benchmark::internal::Benchmark* b)
{
    b->ArgName("needle")->Arg(1)->Arg(3)->Arg(6)->Arg(0);
}

void label(benchmark::State& state, qsizetype matches)
{
    state.SetLabel(QStringLiteral("\"%1\", %2 matches").arg(benchNeedle(state.range(0))).arg(matches).toStdString());
}

void BM_SearchFiles(benchmark::State& state)
{
    Catalogue catalogue;
    catalogue.LoadPimbro(BenchCatalogue::instance().folder.path());
    const QString needle = benchNeedle(state.range(0));
    for (auto _ : state) {
        catalogue.SearchFiles(needle, 1);
        benchmark::DoNotOptimize(catalogue.tmpTotFiles());
    }
    label(state, catalogue.tmpTotFiles());
}
BENCHMARK(BM_SearchFiles)->Apply(needleArguments)->Unit(benchmark::kMicrosecond);

void BM_LiteralFilter(benchmark::State& state)
{
    const auto& entries = BenchCatalogue::instance().entries;
    const QString needle = benchNeedle(state.range(0));
    std::size_t matches = 0;
    for (auto _ : state) {
        matches = literalSearch(entries, needle, 1).size();
        benchmark::DoNotOptimize(matches);
    }
    label(state, static_cast<qsizetype>(matches));
}
BENCHMARK(BM_LiteralFilter)->Apply(needleArguments)->Unit(benchmark::kMicrosecond);

void BM_ProxyModelFilter(benchmark::State& state)
{
    QStringList lines;
    for (const FileEntry& entry : BenchCatalogue::instance().entries)
        lines.append(entry.Heading + QStringLiteral(" - ") + entry.Subheading + u' ' + entry.Description);
    QStringListModel model(lines);
    QSortFilterProxyModel proxy;
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSourceModel(&model);
    const QString needle = benchNeedle(state.range(0));
    int matches = 0;
    for (auto _ : state) {
        proxy.setFilterFixedString(needle);
        matches = proxy.rowCount();
        benchmark::DoNotOptimize(matches);
    }
    label(state, matches);
}
BENCHMARK(BM_ProxyModelFilter)->Apply(needleArguments)->Unit(benchmark::kMicrosecond);

void BM_ScanFloor(benchmark::State& state)
{
    std::string text;
    for (const FileEntry& entry : BenchCatalogue::instance().entries)
        text += (entry.Heading.toLower() + entry.Subheading.toLower() + entry.Description.toLower()).toStdString();
    const QString needle = benchNeedle(state.range(0)).toLower();
    const ByteSearch search(needle.toStdString());
    std::size_t occurrences = 0;
    for (auto _ : state) {
        occurrences = search.count(text);
        benchmark::DoNotOptimize(occurrences);
    }
    state.SetLabel(QStringLiteral("\"%1\", %2 occurrences").arg(needle).arg(occurrences).toStdString());
}
BENCHMARK(BM_ScanFloor)->Apply(needleArguments)->Unit(benchmark::kMicrosecond);

void BM_LoadPimbro(benchmark::State& state)
{
    const QString folder = BenchCatalogue::instance().folder.path();
    for (auto _ : state) {
        Catalogue catalogue;
        catalogue.LoadPimbro(folder);
        benchmark::DoNotOptimize(catalogue.TotFiles());
    }
}
BENCHMARK(BM_LoadPimbro)->Unit(benchmark::kMillisecond);

// The searched texts are lower-cased at the first search, not at load: what
// the first keystroke after opening costs.
void BM_LoadAndFirstSearch(benchmark::State& state)
{
    const QString folder = BenchCatalogue::instance().folder.path();
    const QString needle = benchNeedle(1);
    for (auto _ : state) {
        Catalogue catalogue;
        catalogue.LoadPimbro(folder);
        catalogue.SearchFiles(needle, 1);
        benchmark::DoNotOptimize(catalogue.tmpTotFiles());
    }
}
BENCHMARK(BM_LoadAndFirstSearch)->Unit(benchmark::kMillisecond);

} // namespace
