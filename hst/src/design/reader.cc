// Reading a design file: the plain scan, the library's parser when the scan declines the text, the replay
// when the streamed order cannot check it; and opening the design read.
#include "design/reader.h"

#include "design/json_scan.h"
#include "design/replay.h"
#include "design/stream_reader.h"
#include "model/design_state.h"
#include "util/drawing_file.h"

#include <nlohmann/json.hpp>

#include <new>
#include <utility>

namespace hst::design {
namespace {

std::string place(std::string_view text, size_t byte) {
  size_t index = byte > 0 ? byte - 1 : 0;
  if (index > text.size()) index = text.size();
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < index; ++i)
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  return "line " + std::to_string(line) + ", column " + std::to_string(index - lineStart + 1);
}

// The parser's message without its "[json.exception...] " prefix and any "parse error at ...: " before it.
std::string syntaxMessage(const std::string& what) {
  std::string text = what;
  size_t start = text.find("parse error");
  if (start != std::string::npos) start = text.find(": ", start);
  if (start != std::string::npos) text = text.substr(start + 2);
  start = text.find("] ");
  return start == std::string::npos ? text : text.substr(start + 2);
}

ReadResult failure(StatusInt status, std::string error) {
  ReadResult result;
  result.status = status;
  result.error = std::move(error);
  return result;
}

ReadResult finish(DesignReader& reader) {
  if (reader.read()) {
    ReadResult result;
    result.design = reader.take();
    return result;
  }
  if (!reader.fault()) return failure(HST_ERR_BAD_FORMAT, "not a design file");  // not after a replay
  const json::DesignError& e = *reader.fault();
  return failure(HST_ERR_BAD_FORMAT, e.pointer.empty() ? e.message : e.pointer + ": " + e.message);
}

ReadResult readDocument(const nlohmann::json& root, size_t textBytes) {
  DesignReader reader(textBytes, true);
  replay(root, reader);
  return finish(reader);
}

}  // namespace

ReadResult readDesignText(std::string_view text) {
  // The parser takes a zero byte for the end of the text: what follows one would be ignored.
  if (size_t zero = text.find('\0'); zero != std::string_view::npos)
    return failure(HST_ERR_BAD_FORMAT, place(text, zero + 1) + ": a zero byte");
  try {
    // The plain scan reads most files; what it declines the library's parser reads, in the same way.
    bool wellFormed = false;
    {
      DesignReader reader(text.size(), false, text);
      if (json::scanPlainJson(text, reader)) {
        if (reader.read()) return finish(reader);
        wellFormed = true;
      }
    }
    if (!wellFormed) {
      DesignReader reader(text.size(), false);
      const bool parsed = nlohmann::json::sax_parse(text, &reader);
      if (!parsed || reader.syntaxError())
        return failure(HST_ERR_BAD_FORMAT,
                       place(text, reader.byte()) + ": " +
                           (reader.syntaxError() ? syntaxMessage(reader.message()) : "not a JSON text"));
      if (reader.read()) return finish(reader);
      // A fault found while streaming may not be the one the order of the checks finds first.
    }
    // The slow way: the whole document, replayed in the order of the checks.
    nlohmann::json root;
    if (!parseDocument(text, &root)) return failure(HST_ERR_BAD_FORMAT, "not a JSON text");
    return readDocument(root, text.size());
  } catch (const std::bad_alloc&) {
    return failure(HST_ERR_NO_MEMORY, "out of memory");
  } catch (const std::exception& e) {
    return failure(HST_ERR_BAD_FORMAT, e.what());
  }
}

namespace {

StatusInt openStampedText(std::string_view text, const std::string& fileName, const util::FileStamp& stamp,
                          std::string* error) {
  design::ReadResult read = design::readDesignText(text);
  if (!read.design) {
    if (error != nullptr) *error = fileName + ": " + read.error;
    return read.status;
  }
  read.design->fileName = fileName;
  read.design->stamp = stamp;
  model::openRead(std::move(read.design));
  return HST_SUCCESS;
}

}  // namespace

StatusInt openDesignText(std::string_view text, const std::string& fileName, std::string* error) {
  return openStampedText(text, fileName, util::FileStamp{}, error);
}

StatusInt openDesignJsonFile(const std::string& path, std::string* error) {
  util::DrawingFile file;
  if (StatusInt status = file.open(path, error); status != HST_SUCCESS) return status;
  return openStampedText(file.text(), path, file.stamp(), error);
}

}  // namespace hst::design
