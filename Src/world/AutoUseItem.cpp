#define CTRL_SOURCE "..\\Src\\AutoUseItem"
#include "AutoUseItem.h"

#include <cstdio>
#include <utility>

#include "FailurePolicy.h"
#include "HostServices.h"
#include "Log.h"
#include "client/IClientGlobal.h"
#include "client/IEntityClient.h"
#include "morvek/Application.h"
#include "morvek/ClientGlobal.h"

namespace {
char foldAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool textIs(const char* text, const char* word) noexcept {
    for (; *word; ++text, ++word) {
        if (foldAscii(*text) != *word) return false;
    }
    return *text == '\0';
}

// The table's boolean cell: a non-zero integer or "true" is true, "0" or
// "false" is false (case and surrounding blanks aside); anything else, a
// missing cell included, gives the default.
bool readBool(qen::ICSVReader* reader, int32_t row, int32_t column, bool defaultValue) {
    char text[16] = {};
    int32_t size = static_cast<int32_t>(sizeof(text));
    if (!reader->getString(row, column, text, &size)) return defaultValue;
    text[sizeof(text) - 1] = '\0';
    const char* begin = text;
    while (*begin == ' ' || *begin == '\t') ++begin;
    char* end = text + std::char_traits<char>::length(text);
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) *--end = '\0';
    if (textIs(begin, "true")) return true;
    if (textIs(begin, "false")) return false;
    // Two distinct defaults tell a number apart from a text that is none.
    const int32_t a = reader->getInt(row, column, 0);
    const int32_t b = reader->getInt(row, column, 1);
    if (a != b) return defaultValue;
    return a != 0;
}
}  // namespace

AutoUseItem::AutoUseItem() = default;

AutoUseItem::~AutoUseItem() = default;

bool AutoUseItem::OnSchemeLoad(TiXmlDocument*, const char*) { return false; }

bool AutoUseItem::OnSchemeLoad(qen::ICSVReader* reader, const char* name) {
    if (!reader) return false;
    const int32_t count = reader->getRowCount();
    if (count < 0 || count > kMaxRows) {
        CTRL_LOG(kLogError, "AutoUseItem: " << (name ? name : "") << " has " << count << " rows, refused");
        return false;
    }
    // Filled aside so that a failure leaves the earlier rows whole.
    return CTRL_GUARDED("AutoUseItem::OnSchemeLoad", false, [this, reader, count] {
        Rows rows(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            AutoUseItemRecord& r = rows[static_cast<size_t>(i)];
            r.c0 = reader->getInt(i, 0, 0);
            r.c1 = reader->getInt(i, 1, 0);
            r.c2 = reader->getInt(i, 2, 0);
            r.c3 = reader->getInt(i, 3, 0);
            r.c4 = reader->getInt(i, 4, 0);
            r.c5 = readBool(reader, i, 5, false);
        }
        rows_.swap(rows);
        return true;
    });
}

bool AutoUseItem::OnSchemeUpdate(TiXmlDocument*, const char*) { return false; }

bool AutoUseItem::OnSchemeUpdate(qen::ICSVReader*, const char*) { return false; }

const AutoUseItemRecord* AutoUseItem::getRow(int32_t index) const noexcept {
    if (index < 0 || static_cast<size_t>(index) >= rows_.size()) return nullptr;
    return &rows_[static_cast<size_t>(index)];
}

std::string AutoUseItem::userFilePath(int32_t databaseId) {
    // The folder is named by the number alone (digits and a sign), so nothing
    // from outside can put a separator or ".." into the path.
    char folder[16];
    const int n = std::snprintf(folder, sizeof(folder), "%d", static_cast<int>(databaseId));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(folder)) return {};
    const char* root = qen::getWorkDirectory();
    std::string path = root ? root : "";
    path += "\\UserData\\";
    path += folder;
    path += "\\AutoUseItem.csv";
    return path;
}

void AutoUseItem::load() noexcept {
    CTRL_GUARDED("AutoUseItem::load", [this] {
        IEntity* hero = host::hero();
        if (!hero) return;
        ISchemeEngine* engine = host::schemeEngine();
        if (!engine) return;
        const std::string path = userFilePath(hero->GetNumProp(CREATURE_PROP_PDBID));
        if (!path.empty() && engine->load(path.c_str(), this, false)) return;
        // The default table's answer does not matter: failing, the rows stay.
        engine->load(kDefaultFile, this, false);
    });
}
