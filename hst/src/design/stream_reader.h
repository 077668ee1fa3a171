// The design-file reader's state machine: the parser's events in, one design out, each table and element
// checked and written into its model's DesignBuilder as soon as it is complete (design/reader.h tells the
// whole story: the plain scan, the library's parser and the replay).
#pragma once

#include "design/element_writer.h"
#include "design/json_value.h"
#include "model/design_builder.h"
#include "model/design_state.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hst::design {

// The keys of the root and of a model, in the order their values are checked. A replayed document gives them
// in this order, after any key not in the list (which is refused first). Null-terminated.
extern const char* const kRootOrder[];
extern const char* const kModelOrder[];

// Receives the events of one design text (nlohmann's SAX interface, which the plain scan gives as well, with
// text and name for string and key) and builds its design. A fault of the content is kept (the first one)
// and the rest of the text only parsed, so that a syntax error after it is still found. With `inOrder`, the
// events come from a replayed document, keys in the order of the checks; otherwise a key that the streamed
// order cannot check (a table after the elements, a key given twice) stops the reader without a message,
// and the text is to be replayed.
class DesignReader {
 public:
  // Strings and keys given as views of `source` (the text being read, which outlives the reader) are kept
  // as they are; others are copied.
  DesignReader(size_t textBytes, bool inOrder, std::string_view source = {})
      : textBytes_(textBytes),
        inOrder_(inOrder),
        source_(source),
        design_(std::make_unique<model::Design>()) {}
  DesignReader(const DesignReader&) = delete;
  DesignReader& operator=(const DesignReader&) = delete;

  bool null() {
    return scalar([](json::Tape& t) { t.null(); });
  }
  bool boolean(bool v) {
    return scalar([v](json::Tape& t) { t.boolean(v); });
  }
  bool number_integer(nlohmann::json::number_integer_t v) {
    return scalar([v](json::Tape& t) { t.integer(v); });
  }
  bool number_unsigned(nlohmann::json::number_unsigned_t v) {
    return scalar([v](json::Tape& t) { t.unsignedInteger(v); });
  }
  bool number_float(nlohmann::json::number_float_t v, const std::string&) {
    return scalar([v](json::Tape& t) { t.number(v); });
  }
  bool string(std::string& v) { return text(v); }
  bool text(std::string_view v) {
    if (inSource(v)) return scalar([v](json::Tape& t) { t.lastingString(v); });
    return scalar([v](json::Tape& t) { t.string(v); });
  }
  bool binary(nlohmann::json::binary_t&) {  // not in JSON text
    return scalar([](json::Tape& t) { t.null(); });
  }
  bool start_object(std::size_t) { return start(true); }
  bool start_array(std::size_t) { return start(false); }
  bool end_object() { return end(); }
  bool end_array() { return end(); }
  bool key(std::string& k) { return name(k); }
  bool name(std::string_view k);
  template <typename Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception& e) {
    syntaxError_ = true;
    byte_ = position;
    message_ = e.what();
    return false;
  }

  bool syntaxError() const { return syntaxError_; }
  size_t byte() const { return byte_; }
  const std::string& message() const { return message_; }

  // After the last event: whether the design was read; if not, the first fault (none when the reader
  // stopped for a replay).
  bool read() const { return !stopped_ && context_ == Context::kDone; }
  const std::optional<json::DesignError>& fault() const { return fault_; }

  // The design read. REQUIRES: read().
  std::unique_ptr<model::Design> take() { return std::move(design_); }

 private:
  enum class Context { kTop, kRoot, kModels, kModel, kElements, kDone };  // where the parser is
  enum class Next { kRoot, kModels, kModel, kElements, kCapture };        // what the next value starts
  enum class What {
    kFormat,
    kVersion,
    kActive,
    kName,
    kMaster,
    kUorPerSub,
    kLevels,
    kLineStyles,
    kTagSets,
    kElement
  };  // what the value being captured is

  template <typename Feed>
  bool scalar(Feed feed) {
    if (stopped_) return true;
    try {
      if (capturing_) {
        feed(tape_);
        return true;
      }
      if (next_ != Next::kCapture) {
        wrongStart();
      }
      tape_.clear();
      feed(tape_);
      captured();
    } catch (const json::DesignError& e) {
      stop(e);
    }
    return true;
  }

  bool start(bool object);
  bool end();
  [[noreturn]] void wrongStart();  // the value that starts is not of the type its place needs
  void captured();
  void rootKey(std::string_view key);
  void modelKey(std::string_view key);
  void once(unsigned& seen, unsigned bit);  // a key of the root or a model, given a second time?
  void checkHead();
  void beginModel();
  void finishModel();
  void finishRoot();

  void stop(const json::DesignError& e) {
    stopped_ = true;
    fault_ = e;
  }
  void stopToReplay() {
    if (!inOrder_) stopped_ = true;
  }

  bool inSource(std::string_view v) const {
    const auto at = reinterpret_cast<uintptr_t>(v.data()), from = reinterpret_cast<uintptr_t>(source_.data());
    return at >= from && at - from <= source_.size() && v.size() <= source_.size() - (at - from);
  }

  const size_t textBytes_;
  const bool inOrder_;
  const std::string_view source_;
  const json::Place top_;                     // the whole file
  const json::Place models_{top_, "models"};  // "/models"
  Context context_ = Context::kTop;
  Next next_ = Next::kRoot;
  What what_ = What::kFormat;
  bool capturing_ = false;  // the events go into tape_
  bool stopped_ = false;
  std::optional<json::DesignError> fault_;
  bool syntaxError_ = false;
  size_t byte_ = 0;
  std::string message_;

  json::Tape tape_;                       // the value being captured
  json::Tape format_, version_, active_;  // the root's values, checked when the models begin or at the end
  bool hasFormat_ = false, hasVersion_ = false, hasActive_ = false, hasModels_ = false;
  bool headChecked_ = false;
  unsigned rootKeys_ = 0;  // the root's keys given so far, a bit each

  size_t modelCount_ = 0;  // models begun
  size_t elementIndex_ = 0;
  unsigned modelKeys_ = 0;  // the model's keys given so far
  bool hasElements_ = false;
  bool hasName_ = false;
  std::string modelName_;
  bool master_ = true;
  double uorPerSub_ = 1000.0;
  bool reserved_ = false;  // the first model with elements has made room for them
  std::unique_ptr<model::DesignBuilder> builder_;
  std::unique_ptr<ElementWriter> writer_;

  std::unique_ptr<model::Design> design_;
  std::vector<std::string> modelNames_;
};

}  // namespace hst::design
