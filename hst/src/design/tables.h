// The design file's tables (levels, line styles, tag sets) and the checks every part of the reader shares:
// each reader checks one table's JSON value and adds its entries to the model's DesignBuilder, throwing
// json::DesignError at the place of the first fault.
#pragma once

#include "design/json_value.h"
#include "model/design_builder.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace hst::design {

// A BuildError of a table or element that the reader's own checks let through, reported at `place`.
[[noreturn]] void failBuild(const json::Place& place, const model::BuildError& e);

// The message for an element of `bytes` bytes, more than an element may take.
std::string elementBytes(size_t bytes);

// A non-empty name without zero characters: the string `value` at `at`, or member `key` of `object`.
std::string plainName(json::Value value, const json::Place& at);
std::string plainName(json::Value object, const json::Place& place, std::string_view key);

// Read the model's "levels", "lineStyles" or "tagSets" (the array `list`, in the model at `model`) into
// `builder`.
void readLevels(json::Value list, const json::Place& model, model::DesignBuilder& builder);
void readLineStyles(json::Value list, const json::Place& model, model::DesignBuilder& builder);
void readTagSets(json::Value list, const json::Place& model, model::DesignBuilder& builder);

}  // namespace hst::design
