// The art generator is a pure function of its code: two runs write the same
// bytes, and those are the bytes built into this program.
#include "skin/embedded_skin.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, which the isEmpty checks below treat as missing.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Succeeds only if the generator, whose path comes from SKINART_PATH, finishes within 180 seconds,
// exits normally and returns code 0. It takes an output folder for PNGs and a path for the
// generated source.
bool runGenerator(const QString &directory)
{
    QProcess generator;
    generator.start(QStringLiteral(SKINART_PATH),
                    {directory + QStringLiteral("/png"), directory + QStringLiteral("/skin.cpp")});
    return generator.waitForFinished(180000) && generator.exitStatus() == QProcess::NormalExit &&
           generator.exitCode() == 0;
}

TEST(SkinArtGenerator, TwoRunsGiveIdenticalBytesEqualToTheEmbeddedOnes)
{
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    ASSERT_TRUE(runGenerator(first.path()));
    ASSERT_TRUE(runGenerator(second.path()));
    // The generated source must be non-empty and identical in both runs.
    const QByteArray source = readAll(first.path() + QStringLiteral("/skin.cpp"));
    EXPECT_FALSE(source.isEmpty());
    EXPECT_EQ(source, readAll(second.path() + QStringLiteral("/skin.cpp")));
    std::size_t embeddedBytes = 0;
    for (std::size_t set = 0; set < kSkinScales.size(); ++set) {
        const int scale = kSkinScales[set];
        // The 1x set sits directly in png/, and each other scale in png/<scale>x/.
        const QString folder = scale == 1 ? QStringLiteral("/png/") : QStringLiteral("/png/%1x/").arg(scale);
        for (std::size_t i = 0; i < kSkinImageCount; ++i) {
            const QString name = folder +
                                 QString::fromLatin1(kSkinImageNames[i].data(), qsizetype(kSkinImageNames[i].size())) +
                                 QStringLiteral(".png");
            const QByteArray png = readAll(first.path() + name);
            ASSERT_FALSE(png.isEmpty()) << kSkinImageNames[i] << " " << scale << "x";
            EXPECT_EQ(png, readAll(second.path() + name)) << kSkinImageNames[i] << " " << scale << "x";
            const EmbeddedPng &embedded = kEmbeddedSkinSets[set][i];
            // Each set's PNGs must match the embedded bytes of the set at the same index, byte for
            // byte.
            EXPECT_EQ(png, QByteArray(reinterpret_cast<const char *>(embedded.bytes), qsizetype(embedded.size)))
                << kSkinImageNames[i] << " " << scale << "x";
            embeddedBytes += embedded.size;
        }
    }
    // What the executable may carry for its art, all three sets together.
    EXPECT_LT(embeddedBytes, 1'500'000u);
}

} // namespace
