#pragma once
// Names interned to small ids (operation names, clip names, node paths), so
// delayed calls and operation tables key on a number, and records of what
// happened hold a view of one shared string: the frame loop builds none.
// Engine interface: game code may include this header.
#include <cstdint>
#include <string>
#include <string_view>

namespace pf {

using NameId = uint32_t;

/// The id of name, made on first sight (main thread only). Ids are dense
/// from 0 and stay valid for the life of the process.
NameId nameId(std::string_view name);
/// The name an id was made from.
const std::string& nameOf(NameId id);

}  // namespace pf
