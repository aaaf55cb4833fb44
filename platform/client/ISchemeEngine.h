// The host's table engine and the CSV reader it hands to sinks.
#pragma once
#include <cstdint>

class TiXmlDocument;

namespace qen {
class ICSVReader {
public:
    virtual int32_t getRowCount() = 0;
    virtual int32_t getColCount(int32_t row) = 0;
    virtual int32_t getInt(int32_t row, int32_t column, int32_t defaultValue) = 0;
    // A yes/no cell; defaultValue when the cell does not exist or is empty.
    virtual bool getBool(int32_t row, int32_t column, bool defaultValue) = 0;
    // Copies the cell's text with its terminator into buffer. On entry *size is
    // the buffer's size; on success it is the text's length plus the terminator.
    // False when the cell does not exist or the text does not fit.
    virtual bool getString(int32_t row, int32_t column, char* buffer, int32_t* size) = 0;

protected:
    ~ICSVReader() = default;
};

class ISchemeUpdateSink {
public:
    virtual bool OnSchemeLoad(TiXmlDocument* document, const char* name) = 0;
    virtual bool OnSchemeLoad(ICSVReader* reader, const char* name) = 0;
    virtual bool OnSchemeUpdate(TiXmlDocument* document, const char* name) = 0;
    virtual bool OnSchemeUpdate(ICSVReader* reader, const char* name) = 0;

protected:
    ~ISchemeUpdateSink() = default;
};
}  // namespace qen

class ISchemeEngine {
public:
    // Loads the file and hands it to the sink; answers what the sink answered.
    virtual bool load(const char* fileName, qen::ISchemeUpdateSink* sink, bool flag) = 0;

protected:
    ~ISchemeEngine() = default;
};
