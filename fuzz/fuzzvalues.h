// JSON values and texts drawn from a fuzzer's input, biased towards what the module meets: short
// names that recur, every kind of value, deep nesting, texts that almost parse.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <json/value.h>

#include <string>
#include <vector>

// A text that is often one of `pool`, otherwise arbitrary bytes (NUL and invalid UTF-8 included).
std::string ConsumeText(FuzzedDataProvider& input, const std::vector<std::string>& pool);

// A value of any kind, nested up to `deepest` levels; member names come from `names` or are
// arbitrary.
Json::Value ConsumeValue(FuzzedDataProvider& input, const std::vector<std::string>& names,
                         size_t deepest = 1100, int depth = 0);

// A JSON text as a library might deliver it: a value written styled or compact, with comments,
// cut short, nested past any reader's limit, or arbitrary bytes.
std::string ConsumeJsonText(FuzzedDataProvider& input, const std::vector<std::string>& names);
