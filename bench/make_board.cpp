// Writes what the whole-process benchmarks feed the programs:
//
//   make_board board SYSTEM TYPE N new|known SENDER
//       makes the bad-echo board of the GEcho system at SYSTEM (the host
//       directory of drive C:, e.g. one norvask-setup sample wrote) a TYPE
//       (msg, jam, hudson) board of N messages under C:\BOARD\ from SENDER:
//       N new tags NEW00001.., or tags of 300 areas added to AREAFILE.GE.
//       Prints the host paths of the board's files, one a line.
//   make_board packet FILE N FROM TO
//       writes a type 2+ packet from FROM to TO holding N echomail messages
//       of the N new tags NEW00001.., as a tosser gets them.
//
// Messages carry bodies of 0.4 to 3 KB of words (a Hudson board up to 200
// bytes), as the board benchmarks do.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "bench_system.h"
#include "board_text.h"
#include "util/net_address.h"

namespace {

using namespace norvask;

constexpr int32_t kKnownAreas = 300;

bool parseNode(const char* text, NetAddress& out) {
  return parseAddress(Text(text), NetAddress{2, 0, 0, 0}, out);
}

void putLe16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The 58 bytes of a type 2+ packet header.
std::string packetHeader(const NetAddress& from, const NetAddress& to) {
  std::string h;
  for (uint32_t v : {uint32_t{from.node}, uint32_t{to.node}, 2024u, 0u, 1u, 12u, 0u, 0u, 0u, 2u,
                     uint32_t{from.net}, uint32_t{to.net}}) {
    putLe16(h, v);
  }
  h.push_back('\xFE');    // product code, low byte
  h.push_back('\x01');    // revision, major
  h.append(8, '\0');      // password
  putLe16(h, from.zone);  // zone, as QMail has it
  putLe16(h, to.zone);
  putLe16(h, 0);       // aux net
  putLe16(h, 0x0100);  // capability word, byte-swapped copy
  h.push_back('\0');   // product code, high byte
  h.push_back('\0');   // revision, minor
  putLe16(h, 0x0001);  // capability word: type 2+
  putLe16(h, from.zone);
  putLe16(h, to.zone);
  putLe16(h, from.point);
  putLe16(h, to.point);
  h.append(4, '\0');  // product data
  return h;
}

int writePacket(const std::string& file, int32_t count, const NetAddress& from,
                const NetAddress& to) {
  bench::BoardNumbers numbers(count);
  std::string pkt = packetHeader(from, to);
  const std::string origin = addressToText(from).str();
  for (int32_t i = 0; i < count; ++i) {
    for (uint32_t v : {2u, uint32_t{from.node}, uint32_t{to.node}, uint32_t{from.net},
                       uint32_t{to.net}, 0u, 0u}) {
      putLe16(pkt, v);
    }
    pkt += std::string("01 Jan 24  12:00:00") + '\0';
    pkt += std::string("All") + '\0';
    pkt += "Some Body " + std::to_string(numbers.next() % 1000) + '\0';
    pkt += "Re: topic " + std::to_string(numbers.next() % 5000) + '\0';
    std::string text = "AREA:" + bench::newTag(i + 1) + "\r\x01MSGID: " + origin + " " +
                       std::to_string(10000000 + i) + "\r\x01PID: Editor 1.0\r";
    bench::appendWordLines(text, text.size() + 400 + numbers.next() % 2600, numbers);
    text += "\r--- Editor 1.0\r * Origin: Somewhere (" + origin +
            ")\rSEEN-BY: " + std::to_string(from.net) + "/" + std::to_string(from.node) + " " +
            std::to_string(to.node) + "\r\x01PATH: " + std::to_string(from.net) + "/" +
            std::to_string(from.node) + "\r";
    pkt += text + '\0';
  }
  putLe16(pkt, 0);
  std::ofstream out(file, std::ios::binary);
  out.write(pkt.data(), static_cast<std::streamsize>(pkt.size()));
  return out ? 0 : 1;
}

int usage() {
  std::cerr << "usage: make_board board SYSTEM msg|jam|hudson N new|known SENDER\n"
               "       make_board packet FILE N FROM TO\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "board" && argc == 7) {
      bench::BoardLayout layout;
      const std::string tags = argv[5];
      layout.count = std::stoi(argv[4]);
      layout.longBodies = true;
      if (!bench::parseBoardType(argv[3], layout.type) || (tags != "new" && tags != "known") ||
          !parseNode(argv[6], layout.sender)) {
        return usage();
      }
      if (tags == "known") {
        bench::addKnownAreas(argv[2], kKnownAreas, bench::knownTag);
        layout.tag = [](int32_t i) { return bench::knownTag((i * 7919) % kKnownAreas); };
      } else {
        layout.tag = [](int32_t i) { return bench::newTag(i + 1); };
      }
      for (const auto& file : bench::placeBoard(argv[2], layout))
        std::cout << file.string() << '\n';
      return 0;
    }
    NetAddress from;
    NetAddress to;
    if (what == "packet" && argc == 6 && parseNode(argv[4], from) && parseNode(argv[5], to)) {
      return writePacket(argv[2], std::stoi(argv[3]), from, to);
    }
    return usage();
  } catch (const std::exception& e) {
    std::cerr << "make_board: " << e.what() << '\n';
    return 1;
  }
}
