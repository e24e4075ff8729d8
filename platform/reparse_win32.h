#pragma once
// Which reparse points are links, decided in one place from an entry's attributes and reparse
// tag: the same for a listing's entry and for a handle opened on it.

#include <windows.h>

#include "platform/fs.h"

namespace tarnmoss::fs {

// A name for another place: a reparse point whose tag is a name surrogate (symbolic links,
// junctions, mount points) or cannot be told (0, as Wine gives its links and as a failed read
// leaves it). Every other tag (cloud files, deduplication, projected file systems, containers)
// marks the entry itself, which is the folder or file it looks like.
bool IsLink(DWORD attributes, DWORD reparseTag);

EntryKind KindOf(DWORD attributes, DWORD reparseTag);

}  // namespace tarnmoss::fs
