#include "platform/ReadWrite.h"

#include "platform/Console.h"

namespace {
bool Ended = false;
}

void OpenReadWrite() { ConsoleOpen(); }

void CloseReadWrite() { ConsoleClose(); }

std::string ReadLine() {
    ConsoleSleep(1);
    std::string line;
    if (Ended || ConsoleBytesWaiting() == 0) return line;
    unsigned char byte;
    // Once the first byte is here the whole line is read, waiting for the
    // rest if it has not arrived yet.
    while (ConsoleReadByte(byte)) {
        if (byte == 10) return line;
        if (byte > 13) line += static_cast<char>(byte);
    }
    Ended = true;
    return line;
}

bool InputEnded() { return Ended; }

void WriteLine(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + 2);
    bytes.append(text);
    bytes += "\r\n";
    ConsoleWrite(bytes.data(), bytes.size());
}

void SleepMilliseconds(int milliseconds) { ConsoleSleep(milliseconds); }

std::uint32_t Clock() { return ConsoleClock(); }

std::uint32_t SeedFromCounter() { return ConsoleCounter(); }
