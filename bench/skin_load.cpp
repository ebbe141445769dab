// Switching skins: "skin.ini" and all 100 pictures read from a skin folder and applied.
#include "bench/Smoke.h"
#include "library/core/DataOutput.h"
#include "platform/Text.h"
#include "skin/Skin.h"
#include "skin/rules/SkinElements.h"
#include "skin/rules/SkinSettings.h"

#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace sonavix;

// A skin with a picture of its own for every element, of the sizes skins commonly use.
std::string makeSkinFolder()
{
    // mkdtemp writes the real name into this string, so from then on it is the folder's path.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "sonavix-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    // The settings file is closed before the folder is handed to a reader.
    FileDataOutput out;
    out.open(utf8ToWide(pattern + "/skin.ini"));
    writeSkinSettings(out, SkinSettings{});
    out.close();
    for (int i = 0; i < skinElementCount; ++i) {
        // Sides run from 8 to 67 pixels: element 9 gives 8 + 63 % 60 = 11, so its picture is 31 by
        // 11.
        const int side = 8 + (i * 7) % 60;
        QImage image(side + 20, side, QImage::Format_RGB32);
        // The remainder keeps the hue within 0 to 359, the range fromHsv accepts.
        image.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
        const std::string name(skinElementNames[static_cast<size_t>(i)].name);
        image.save(QString::fromStdString(pattern + "/" + name + ".bmp"), "BMP");
    }
    return pattern;
}

void skin_apply(benchmark::State& state)
{
    const std::string folder = makeSkinFolder();
    // One skin for all passes, so every pass after the first replaces a skin already applied.
    Skin skin;
    for (auto _ : state) {
        skin.applySkinFolder(folder);
        benchmark::DoNotOptimize(skin.picture(skinElementCount - 1));
    }
    // Checked once after the loop, outside the timing.
    if (skin.pictureSource(0) == "none")
        state.SkipWithError("the skin did not load");
    // Removed here, not at exit, because each run of this function makes its own folder.
    std::filesystem::remove_all(folder);
}
BENCHMARK(skin_apply)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(sonavix::bench::times(5))
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // Must precede the application object, which picks its platform plugin when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
