#define CTRL_SOURCE "..\\Src\\TooltipMgr"
#include "TooltipMgr.h"

#include "FailurePolicy.h"
#include "HostServices.h"
#include "Log.h"

TooltipMgr::TooltipMgr() = default;

TooltipMgr::~TooltipMgr() = default;

bool TooltipMgr::OnSchemeLoad(TiXmlDocument*, const char*) { return false; }

bool TooltipMgr::OnSchemeLoad(qen::ICSVReader* reader, const char* name) { return OnSchemeUpdate(reader, name); }

bool TooltipMgr::OnSchemeUpdate(TiXmlDocument*, const char*) { return false; }

bool TooltipMgr::OnSchemeUpdate(qen::ICSVReader* reader, const char*) {
    CTRL_ASSERT(reader != NULL, return false);
    const bool read = CTRL_BEST_EFFORT("TooltipMgr::OnSchemeUpdate", [this, reader] {
        texts_.clear();
        const int32_t rows = reader->getRowCount();
        char text[kTextBufferSize];
        for (int32_t row = 0; row < rows; ++row) {
            // Ids are the cell's bits: a negative cell names the same u32 the scripts pass.
            const uint32_t id = static_cast<uint32_t>(reader->getInt(row, 0, 0));
            int32_t size = kTextBufferSize;
            if (!reader->getString(row, 1, text, &size) || size < 1 || size > kTextBufferSize) {
                CTRL_LOG(kLogInfo, "Read string error!");
                continue;
            }
            text[size - 1] = '\0';
            texts_[id].assign(text, static_cast<size_t>(size - 1));
        }
    });
    // Nothing half-built is kept, and the next lookup tries again.
    if (!read) texts_.clear();
    return read;
}

void TooltipMgr::create() {
    if (loaded_) return;
    texts_.clear();
    ISchemeEngine* engine = host::schemeEngine();
    if (!engine || !engine->load(kTableFile, this, true)) {
        // A failed load may have left rows behind: the table stays empty until a load succeeds.
        texts_.clear();
        CTRL_LOG(kLogError, "TooltipMgr::create, load scheme '" << kTableFile << "' failed");
        return;
    }
    loaded_ = true;
}

std::string TooltipMgr::findTooltip(uint32_t id) {
    return CTRL_GUARDED("TooltipMgr::findTooltip", std::string(), [this, id] {
        answer_.clear();
        create();
        auto it = texts_.find(id);
        if (it != texts_.end()) answer_ = it->second;
        return answer_;
    });
}
