#include "device/Memory.h"

#include <algorithm>

#include "device/MemoryMap.h"
#include "link/Commands.h"
#include "link/Frame.h"

namespace mx {

Memory::Memory(Transaction& transaction, MainState& state,
               std::function<std::string()> absentMessage)
    : transaction_(transaction), state_(state), absentMessage_(std::move(absentMessage)) {}

bool Memory::send(const ByteArray& command, int replyLength, ByteArray& reply) {
    return transaction_.EnvoieCommande(state_.UsbId, command, kFrameLength, reply, replyLength,
                                       absentMessage_(), true, "");
}

int Memory::byteExchange(const ByteArray& command) {
    ByteArray reply;
    send(command, ReplyLength(static_cast<CommandCode>(command[0])), reply);
    return reply.size() > 1 ? reply[1] : 0;
}

int Memory::LitEEprom(int index) {
    return byteExchange({CmdLitEEprom, static_cast<uint8_t>(index)});
}

int Memory::EcritEEprom(int index, int valeur) {
    return byteExchange(
        {CmdEcritEEprom, static_cast<uint8_t>(index), static_cast<uint8_t>(valeur)});
}

int Memory::LitEEpromEXT(int index) {
    return byteExchange({CmdEEpromEXT, 0, static_cast<uint8_t>(index - address::kExternalBase)});
}

int Memory::EcritEEpromEXT(int index, int valeur) {
    return byteExchange({CmdEEpromEXT, 1, static_cast<uint8_t>(index - address::kExternalBase),
                         static_cast<uint8_t>(valeur)});
}

int Memory::ForceRelectureCompteur() {
    return byteExchange({CmdEEpromEXT, 0, 0, 0, 1});
}

bool Memory::LitMesures() {
    ByteArray command(29, 0);
    command[0] = CmdMesures;
    ByteArray reply;
    send(command, ReplyLength(CmdMesures), reply);
    if (failed()) {
        return false;
    }
    bool refreshed = false;
    if (reply.size() > 28 && reply[0] == CmdMesures) {
        std::copy_n(reply.begin() + 1, state_.Mesures.size(), state_.Mesures.begin());
        refreshed = true;
    }
    transaction_.FermeUsb();
    return refreshed;
}

std::optional<std::string> Memory::LitVersion() {
    const int product = LitEEprom(address::kProductCode);
    if (failed()) {
        return std::nullopt;
    }
    const int major = LitEEprom(address::kVersionMajor);
    if (failed()) {
        return std::nullopt;
    }
    const int digit = LitEEprom(address::kVersionDigit);
    const int minor = LitEEprom(address::kVersionMinor);
    if (failed()) {
        return std::nullopt;
    }
    std::string caption = "(" + std::to_string(product) + ") " + std::to_string(major) + ".";
    if (minor < 10) {
        caption += std::to_string(digit);
    }
    return caption + std::to_string(minor);
}

}  // namespace mx
