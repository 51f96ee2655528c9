#pragma once

#include "app/cli/clicontext.h"

#include <cstdint>
#include <optional>

enum class ClassKind { Peers, Customers };

// The class id a --class word names: "all" is -1, "unclassified" (or "未分类") 0, else the
// saved class of that name. Nothing when there is no such class (said on stderr).
std::optional<int32_t> ResolveClass(TCliContext& ctx, ClassKind kind, const QString& word);
