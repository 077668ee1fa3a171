// Replaying a design document in the order of the checks.
#include "design/replay.h"

#include <string>
#include <utility>
#include <vector>

namespace hst::design {
namespace {

// Builds the document as the library's own parser does and keeps where and why it stopped.
class PlacedParser {
 public:
  // The DOM builder writes straight into `root`, so `root` must outlive the parser. Passing false
  // turns off the library's exceptions: failures come back as a false result.
  explicit PlacedParser(nlohmann::json& root) : dom_(root, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(nlohmann::json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(nlohmann::json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(nlohmann::json::number_float_t v, const std::string& s) {
    return dom_.number_float(v, s);
  }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(nlohmann::json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return dom_.start_object(n); }
  bool key(std::string& v) { return dom_.key(v); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    // False ends sax_parse, which makes parseDocument return false. The document may be partly
    // built by then, so its content counts only after a true result.
    return false;
  }

 private:
  nlohmann::detail::json_sax_dom_parser<nlohmann::json> dom_;
};

}  // namespace

bool parseDocument(std::string_view text, nlohmann::json* root) {
  PlacedParser parser(*root);
  return nlohmann::json::sax_parse(text, &parser);
}

void replay(const nlohmann::json& root, DesignReader& reader) {
  enum class Role { kOther, kRoot, kModels, kModel };
  struct Frame {
    // Points into the document being replayed, as do the pairs in `members`, so `root` must stay
    // unchanged during the walk.
    const nlohmann::json* value;
    Role role;
    std::vector<std::pair<const std::string*, const nlohmann::json*>> members;  // of an object, in order
    size_t next;
  };
  std::vector<Frame> stack;
  // Scalars are finished here. A container is only opened and pushed; the loop below feeds its
  // children and closes it.
  auto emit = [&](const nlohmann::json& value, Role role) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
      case Type::object: {
        reader.start_object(value.size());
        Frame frame{&value, role, {}, 0};
        // Objects other than the root and the models have no order list: `listed` then answers
        // false for each key, and all members go in as items() gives them.
        const char* const* order = role == Role::kRoot    ? kRootOrder
                                   : role == Role::kModel ? kModelOrder
                                                          : nullptr;
        auto listed = [order](const std::string& key) {
          for (const char* const* k = order; k != nullptr && *k != nullptr; ++k)
            if (key == *k) return true;
          return false;
        };
        for (const auto& item : value.items())
          if (!listed(item.key())) frame.members.emplace_back(&item.key(), &item.value());
        // Listed keys follow in list order, skipping absent ones: a root holding active, models
        // and format is replayed as format, models, active.
        for (const char* const* k = order; k != nullptr && *k != nullptr; ++k) {
          auto found = value.find(*k);
          if (found != value.end()) frame.members.emplace_back(&found.key(), &*found);
        }
        stack.push_back(std::move(frame));
        break;
      }
      case Type::array:
        reader.start_array(value.size());
        // An array needs no member list, since `next` indexes the value itself.
        stack.push_back(Frame{&value, role, {}, 0});
        break;
      case Type::boolean:
        reader.boolean(value.get<bool>());
        break;
      case Type::number_integer:
        reader.number_integer(value.get<nlohmann::json::number_integer_t>());
        break;
      case Type::number_unsigned:
        reader.number_unsigned(value.get<nlohmann::json::number_unsigned_t>());
        break;
      case Type::number_float:
        reader.number_float(value.get<double>(), std::string());
        break;
      case Type::string: {
        // The reader takes a non-const string, so it gets a copy and the document stays as it was.
        std::string text = value.get<std::string>();
        reader.string(text);
        break;
      }
      default:  // null; a document parsed from text holds nothing else
        reader.null();
        break;
    }
  };
  emit(root, Role::kRoot);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.value->is_object()) {
      // Tested before a child is taken, so an empty object closes on its first visit.
      if (top.next == top.members.size()) {
        reader.end_object();
        stack.pop_back();
        continue;
      }
      // Copies the two pointers and advances `next` before emit can move the frames.
      const auto [key, child] = top.members[top.next++];
      // The role depends on the parent as well as the key: a "models" key deeper in the document
      // is an ordinary member.
      const Role role = top.role == Role::kRoot && *key == "models" ? Role::kModels : Role::kOther;
      std::string text = *key;
      reader.key(text);
      emit(*child, role);  // may grow the stack: `top` is not used after it
    } else {
      if (top.next == top.value->size()) {
        reader.end_array();
        stack.pop_back();
        continue;
      }
      const nlohmann::json& child = (*top.value)[top.next++];
      // Each entry of the root's models array becomes a model, and so gets its keys in
      // kModelOrder.
      emit(child, top.role == Role::kModels ? Role::kModel : Role::kOther);
    }
  }
}

}  // namespace hst::design
