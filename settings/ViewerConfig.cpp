/*
 * Holds the process-wide device model and interface language, and ties them to Config.ini and the
 * locale. The log is owned by a function-local static pointer that LoadViewerConfig clears and may
 * refill. ViewerLogOpen therefore reports the result of the latest load.
 */
#include "ViewerConfig.h"

#include "CFileLog.h"
#include "PrivateProfile.h"
#include "UiLanguage.h"

#include <cstring>
#include <memory>

DeviceModel device_model = VRAN3;
std::uint16_t ui_language = kLangEnglish;

namespace {

// The opened log lives until the process ends.
std::unique_ptr<CFileLog>& FileLog()
{
    static std::unique_ptr<CFileLog> log;
    return log;
}

bool StartsWith(const std::string& value, const char* prefix)
{
    // This compares the value's leading characters with the prefix, so "VRAN3X" counts as VRAN3. A
    // value shorter than the prefix never matches.
    return value.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

void LoadViewerConfig()
{
    std::string model = ReadPrivateProfileString(kConfigFile, kConfigSection, "Model", "");
    if (StartsWith(model, "VRAN3"))
        device_model = VRAN3;
    else if (StartsWith(model, "VRAN2X"))
        device_model = VRAN2X;
    else if (StartsWith(model, "KOTR4"))
        device_model = KOTR4;
    else
        device_model = VRAN3;

    std::string debug = ReadPrivateProfileString(kConfigFile, kConfigSection, "Debug", "");
    // A second call replaces the log; the old one must let go of the file first.
    FileLog().reset();
    // The match is a case-sensitive prefix: "Only" turns logging on, "on" does not.
    if (StartsWith(debug, "On")) {
        auto log = std::make_unique<CFileLog>();
        // If the file cannot be opened or is locked elsewhere, the log stays off and ViewerLogOpen
        // returns false.
        if (log->Open(kLogFile))
            FileLog() = std::move(log);
    }
}

bool SaveViewerModel()
{
    return WritePrivateProfileString(kConfigFile, kConfigSection, "Model", DeviceModelName(device_model));
}

void ChooseUiLanguage(TabImageIds& tabImages)
{
    ui_language = UserDefaultUiLanguage();
    if (ui_language == kLangKorean) {
        tabImages = kKoreanTabImages;
    } else {
        tabImages = kEnglishTabImages;
        // Japanese and Chinese (PRC) keep their codes but use the English tab images. Every other
        // non-Korean language becomes English.
        if (ui_language != kLangJapanese && ui_language != kLangChinesePrc)
            ui_language = kLangEnglish;
    }
}

bool ViewerLogOpen()
{
    return FileLog() != nullptr;
}
