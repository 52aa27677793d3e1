// skinart OUTPUT_DIR GENERATED_CPP
// Draws the 35 skin images at 1x, 2x and 3x, writes each as
// OUTPUT_DIR/<Name>.png (1x) or OUTPUT_DIR/<N>x/<Name>.png, and writes
// GENERATED_CPP holding the same PNG bytes as arrays for the executable.
#include "tools/skinart/art.h"
#include "tools/skinart/png_writer.h"

#include "skin/embedded_skin.h"
#include "skin/skin.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::array<QImage, kSkinImageCount> drawAllImages(int scale)
{
    std::array<QImage, kSkinImageCount> images;
    auto set = [&images](SkinImage name, QImage image) { images[static_cast<std::size_t>(name)] = std::move(image); };

    const QImage meterFaceLit = art::drawMeterFace(true, scale);
    const QImage mainBackground = art::drawMainBackground(meterFaceLit, art::drawKnob(0, false, scale), scale);
    set(SkinImage::MeterFaceLit, meterFaceLit);
    set(SkinImage::MeterCap, meterFaceLit.copy(art::scaledRect(art::kMeterCapRegion, scale)));
    set(SkinImage::MainBackground, mainBackground);
    set(SkinImage::ButtonGlow, art::drawButtonGlow(scale));
    const SkinImage labels[] = {SkinImage::LabelMp3Lit, SkinImage::LabelFmLit, SkinImage::LabelOpenLit,
                                SkinImage::LabelPauseLit};
    static_assert(std::size(labels) == art::kLabelRegions.size());
    for (std::size_t i = 0; i < std::size(labels); ++i)
        set(labels[i], art::litCopy(mainBackground, art::kLabelRegions[i].rect, scale));
    set(SkinImage::TitleButtonGlow, art::drawTitleButtonGlow(scale));
    set(SkinImage::MeterFaceDark, art::drawMeterFace(false, scale));
    for (int step = 0; step <= 10; ++step) {
        const auto offset = static_cast<std::size_t>(step);
        set(static_cast<SkinImage>(static_cast<int>(SkinImage::DigitLit0) + step),
            art::litCopy(mainBackground, art::kDigitRegions[offset].rect, scale));
        set(static_cast<SkinImage>(static_cast<int>(SkinImage::KnobImage0) + step), art::drawKnob(step, true, scale));
    }
    const QImage playlistBackground = art::drawPlaylistBackground(scale);
    const QImage lcdBackground = playlistBackground.copy(art::scaledRect(art::kLcdRegion, scale));
    set(SkinImage::PlaylistBackground, playlistBackground);
    set(SkinImage::LcdBackground, lcdBackground);
    set(SkinImage::TickerBackground, lcdBackground.copy(art::scaledRect(art::kTickerInLcd, scale)));
    return images;
}

std::string arrayName(std::string_view imageName, int scale)
{
    return "k" + std::string(imageName) + (scale == 1 ? "" : std::to_string(scale) + "x") + "Png";
}

void appendArray(std::string &source, const std::string &name, const std::vector<unsigned char> &bytes)
{
    source += "alignas(16) const unsigned char " + name + "[] = {";
    char text[8];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        source += i % 24 == 0 ? "\n    " : "";
        std::snprintf(text, sizeof text, "%u,", static_cast<unsigned>(bytes[i]));
        source += text;
    }
    source += "\n};\n\n";
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: skinart OUTPUT_DIR GENERATED_CPP\n");
        return 2;
    }
    // Drawing needs fonts and a paint engine, but never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString outputDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outputDir);

    std::string source = "// Generated at build time by tools/skinart from its drawing code. Do not edit.\n"
                         "#include \"skin/embedded_skin.h\"\n\nnamespace {\n\n";
    std::size_t total = 0;
    for (int scale : kSkinScales) {
        const auto images = drawAllImages(scale);
        const QString setDir = scale == 1 ? outputDir : outputDir + QStringLiteral("/%1x").arg(scale);
        QDir().mkpath(setDir);
        for (std::size_t i = 0; i < kSkinImageCount; ++i) {
            // The 1x bytes stay as they have always been; the larger sets are
            // the ones whose decoding start-up waits for.
            const std::vector<unsigned char> png =
                encodeSkinPng(images[i], scale == 1 ? RowFilters::SubUp : RowFilters::SubUpOrNone);
            total += png.size();
            const QString name =
                QString::fromLatin1(kSkinImageNames[i].data(), static_cast<qsizetype>(kSkinImageNames[i].size()));
            const QByteArray bytes(reinterpret_cast<const char *>(png.data()), static_cast<qsizetype>(png.size()));
            if (!writeFile(setDir + QLatin1Char('/') + name + QStringLiteral(".png"), bytes)) {
                std::fprintf(stderr, "skinart: cannot write %s.png\n", qPrintable(name));
                return 1;
            }
            appendArray(source, arrayName(kSkinImageNames[i], scale), png);
        }
    }
    source += "} // namespace\n\nconst std::array<EmbeddedSkinSet, kSkinScales.size()> kEmbeddedSkinSets{{\n";
    for (int scale : kSkinScales) {
        source += "    {{\n";
        for (std::string_view name : kSkinImageNames)
            source += "        {" + arrayName(name, scale) + ", sizeof " + arrayName(name, scale) + "},\n";
        source += "    }},\n";
    }
    source += "}};\n\nconst EmbeddedSkinSet &kEmbeddedSkinPngs = kEmbeddedSkinSets[0];\n";
    if (!writeFile(QString::fromLocal8Bit(argv[2]), QByteArray::fromStdString(source))) {
        std::fprintf(stderr, "skinart: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("skinart: 35 images at 1x, 2x and 3x, %zu PNG bytes\n", total);
    return 0;
}
