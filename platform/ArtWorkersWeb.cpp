// The browser's art workers (web/art-worker.js, started by the page in
// web/shell.html): requests go out through the page, the answers wait there
// until the engine takes them between frames (receive), a few milliseconds'
// worth a frame, so nothing calls into the game from a browser callback.
#include <chrono>
#include <unordered_map>
#include <utility>

#include "platform/ArtWorkers.h"

extern "C" {
int pindrift_art_workers();
int pindrift_art_post(int id, int kind, const char* name, int packed, int big);
int pindrift_art_ready(int* info);
void pindrift_art_read(int id, uint8_t* dst);
}

namespace pf {
namespace {

struct Requests {
  int next = 1;
  std::unordered_map<int, ArtWorkers::Done> waiting;
};

Requests& requests() {
  static Requests* r = new Requests;  // never destroyed: answers may come after statics go
  return *r;
}

}  // namespace

bool ArtWorkers::available() {
  static const bool any = pindrift_art_workers() > 0;
  return any;
}

void ArtWorkers::request(Kind kind, const std::string& name, bool packed, bool big, const Done& done) {
  Requests& r = requests();
  const int id = r.next++;
  if (!available() || !pindrift_art_post(id, static_cast<int>(kind), name.c_str(), packed ? 1 : 0, big ? 1 : 0)) {
    done(std::nullopt);
    return;
  }
  r.waiting.emplace(id, done);
}

size_t ArtWorkers::waiting() { return requests().waiting.size(); }

void ArtWorkers::receive(double budgetMs, size_t budgetBytes) {
  Requests& r = requests();
  if (r.waiting.empty()) return;
  const auto start = std::chrono::steady_clock::now();
  size_t taken = 0;
  do {
    // ok, bytes, width, height, repeat, mipmaps
    int info[6] = {};
    const int id = pindrift_art_ready(info);
    if (id == 0) return;
    auto it = r.waiting.find(id);
    std::optional<ArtPiece> piece;
    if (info[0] && info[1] >= 0 && info[2] > 0 && info[3] > 0) {
      piece.emplace();
      piece->image.width = info[2];
      piece->image.height = info[3];
      piece->image.repeat = info[4] != 0;
      piece->image.mipmaps = info[5] != 0;
      std::vector<uint8_t>& bytes = info[0] == 2 ? piece->packed : piece->image.rgba;
      bytes.resize(static_cast<size_t>(info[1]));
      taken += bytes.size();
      pindrift_art_read(id, bytes.data());
      const size_t pixels = static_cast<size_t>(info[2]) * static_cast<size_t>(info[3]) * 4;
      if (info[0] == 1 && bytes.size() != pixels) piece.reset();  // not the image it says it is
    } else {
      pindrift_art_read(id, nullptr);
    }
    if (it == r.waiting.end()) continue;
    Done done = std::move(it->second);
    r.waiting.erase(it);
    done(std::move(piece));
  } while (taken < budgetBytes &&
           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() < budgetMs);
}

}  // namespace pf
