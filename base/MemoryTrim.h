#pragma once
#include <QObject>

// glibc gives back only the top of its main heap: start-up's temporary allocations (decoded
// pictures, layouts, the store's first answers) stay resident as free chunks among live ones.
// A trim returns those free pages to the system; nothing in use moves.
namespace MemoryTrim {
// Trims now; false where the allocator has no such call.
bool now();
// Trims kFirstMs after this call (once start-up has settled) and every kEveryMs after that,
// for as long as owner lives.
void start(QObject* owner);

constexpr int kFirstMs = 15000;
constexpr int kEveryMs = 5 * 60 * 1000;
}
