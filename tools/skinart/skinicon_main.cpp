// skinicon OUTPUT_DIR
// Writes the application icon as OUTPUT_DIR/quorvel-<N>.png for every bitmap
// size and as OUTPUT_DIR/quorvel.svg.
#include "tools/skinart/art_icon.h"
#include "tools/skinart/png_writer.h"

#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

namespace {

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed open, a short
// write or a failed commit leaves any existing file unchanged and returns false.
bool writeFile(const QString &path, const QByteArray &contents)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit();
}

} // namespace

int main(int argc, char **argv)
{
    // Wrong argument count exits with 2, while a failed write exits with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: skinicon OUTPUT_DIR\n");
        return 2;
    }
    // Set before QGuiApplication is constructed so Qt loads the offscreen platform plugin and can
    // render without a display; it overrides any value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString outputDir = QString::fromLocal8Bit(argv[1]);
    // The result is ignored, so a directory that cannot be made only shows up later as a write
    // failure.
    QDir().mkpath(outputDir);

    // The first file that fails to write ends the run, keeping the files already written; a side
    // of 48 would give quorvel-48.png.
    for (int side : art::kAppIconSizes) {
        const std::vector<unsigned char> png = encodeSkinPng(art::drawAppIcon(side));
        const QString path = outputDir + QStringLiteral("/quorvel-%1.png").arg(side);
        if (!writeFile(path,
                       QByteArray(reinterpret_cast<const char *>(png.data()), static_cast<qsizetype>(png.size())))) {
            std::fprintf(stderr, "skinicon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString svgPath = outputDir + QStringLiteral("/quorvel.svg");
    if (!writeFile(svgPath, QByteArray::fromStdString(art::appIconSvg()))) {
        std::fprintf(stderr, "skinicon: cannot write %s\n", qPrintable(svgPath));
        return 1;
    }
    return 0;
}
