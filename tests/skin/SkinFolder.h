/*
 * Writes skin folders to disk for tests that need real files. The constructor makes the folder,
 * and each method then adds one file to it by name. The folder stays on disk when the object goes
 * away.
 */
#pragma once

#include "library/core/DataOutput.h"
#include "platform/Text.h"
#include "skin/rules/SkinSettings.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <filesystem>
#include <string>

namespace sonavix::test {

// A skin folder made in the test: flat-colour BMP pictures and a "skin.ini".
class SkinFolder {
public:
    explicit SkinFolder(std::filesystem::path folder) : folder_(std::move(folder))
    {
        std::filesystem::create_directories(folder_);
    }

    const std::filesystem::path& path() const { return folder_; }

    void picture(const std::string& file, int width, int height, QColor colour,
                 QImage::Format format = QImage::Format_RGB32) const
    {
        // The picture is filled as 32-bit first and converted afterwards, so the colour is given
        // the same way for every target format.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        if (format != QImage::Format_RGB32)
            image = image.convertToFormat(format);
        image.save(QString::fromStdString((folder_ / file).string()), "BMP");
    }

    void settings(const SkinSettings& settings, const std::string& file = "skin.ini") const
    {
        // The file is closed before returning, so a test can load the skin straight after this
        // call.
        FileDataOutput out;
        out.open(utf8ToWide((folder_ / file).string()));
        writeSkinSettings(out, settings);
        out.close();
    }

    void bytes(const std::string& file, const std::string& content) const
    {
        // Binary mode keeps the content byte for byte, which matters for files made malformed on
        // purpose.
        FILE* f = std::fopen((folder_ / file).c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }

private:
    std::filesystem::path folder_;
};

} // namespace sonavix::test
