// SPDX-License-Identifier: GPL-3.0-or-later
// A keystroke in a shown main window holding 10,000 entries, from the new
// search text to the repainted list, beside the same lines put into a plain
// QListWidget and painted.
#include "bench/BenchCatalogue.h"
#include "catalogue/Catalogue.h"
#include "windows/frmMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>

#include <benchmark/benchmark.h>

namespace {

void needleArguments(benchmark::internal::Benchmark* b)
{
    // Both benchmarks run once per value, which reaches them as state.range(0) and picks the
    // needle, so their results pair up.
    b->ArgName("needle")->Arg(1)->Arg(3)->Arg(6)->Arg(0);
}

void BM_KeystrokeToList(benchmark::State& state)
{
    frmMain window(CatalogueLocation::inFolder(BenchCatalogue::instance().folder.path()));
    window.Form_Load();
    window.show();
    // Handles the events of the first show here, so that the first timed pass does not pay for
    // them.
    QApplication::processEvents();
    // Looked up by object name: findChild returns null if the window's line edit is no longer
    // called txtFindString.
    auto* box = window.findChild<QLineEdit*>(QStringLiteral("txtFindString"));
    const QString needle = benchNeedle(state.range(0));
    for (auto _ : state) {
        box->setText(needle);
        QApplication::processEvents();
        // Emptying the box is not timed. It is needed because QLineEdit signals a change only when
        // the text differs, so setting the same needle twice running would measure nothing.
        state.PauseTiming();
        box->setText(QString());
        QApplication::processEvents();
        state.ResumeTiming();
    }
    // The loop leaves the box empty, so the needle goes back in before the label reads the store's
    // count.
    box->setText(needle);
    state.SetLabel(QStringLiteral("\"%1\", %2 lines").arg(needle).arg(window.store().tmpTotFiles()).toStdString());
}
BENCHMARK(BM_KeystrokeToList)->Apply(needleArguments)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ListWidgetBaseline(benchmark::State& state)
{
    Catalogue catalogue;
    catalogue.LoadPimbro(BenchCatalogue::instance().folder.path());
    const QString needle = benchNeedle(state.range(0));
    catalogue.SearchFiles(needle, 1);
    const ResultLines view = catalogue.UpdateFiles();
    // Copied out before the loop, so that searching and building the strings stay out of the
    // timing.
    QStringList lines;
    for (int i = 0; i < view.size(); ++i)
        lines.append(view.at(i));
    QListWidget list;
    // 4320 by 2595 twips at 15 to the pixel, the list's size in bench/startup/SameWindow.cpp.
    list.resize(288, 173);
    list.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // Clearing the previous pass's items is timed here, unlike the emptying of the box in
        // BM_KeystrokeToList.
        list.clear();
        list.addItems(lines);
        QApplication::processEvents();
    }
    state.SetLabel(QStringLiteral("\"%1\", %2 lines").arg(needle).arg(lines.size()).toStdString());
}
BENCHMARK(BM_ListWidgetBaseline)->Apply(needleArguments)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
