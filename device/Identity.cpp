/*
 * Turns a device's identity reply into a product name and a version text. Two probes ask for that
 * reply, one in the older form and one with the identity command, and both hand it to the same
 * decoder, so a caller handles one kind of result whichever form was answered. A probe that got no
 * answer yields no identity rather than one full of zeros.
 */
#include "device/Identity.h"

#include "device/Memory.h"
#include "protocol/Commands.h"
#include "protocol/Frame.h"

namespace mx {

// Codes 19 and 20 share a name, while 17, 21 and 22 have no case of their own and take the default
// name.
std::string NomProduit(int code) {
    switch (code) {
        case 1:
            return "e-Rec";
        case 2:
            return "e-Sage L1";
        case 3:
            return "e-Sage L2";
        case 4:
            return "e-Hoist";
        case 5:
            return "e-Stream";
        case 6:
            return "e-Torq";
        case 7:
            return "e-Torq PB";
        case 8:
            return "QSN";
        case 9:
            return "QSN PB";
        case 10:
            return "e-Govern";
        case 11:
            return "e-Volt";
        case 12:
            return "e-Clock";
        case 13:
            return "e-StreamMeter";
        case 14:
            return "";
        case 15:
            return "e-Sage5-12";
        case 16:
            return "e-Sage12-24";
        case 18:
            return "e-QTV";
        case 19:
        case 20:
            return "e-Rec 33";
        case 23:
            return "MXA-MXB";
        case 24:
            return "e-Torq-34";
        case 25:
            return "e-Torq-35";
        default:
            return "Generic e-Span";
    }
}

std::string BootloaderVersionText(int low, int high) {
    return std::to_string(high * 10) + std::to_string(low);
}

Identity Identity::FromReply(const ByteArray& reply) {
    ByteArray bytes = reply;
    // A reply shorter than five bytes is padded with zeros, which keeps the offsets below in
    // range; an empty reply gives product 0.
    bytes.resize(5, 0);
    return {bytes[1], bytes[2], bytes[3], bytes[4]};
}

std::string Identity::text() const {
    // The values follow the member order of FirmwareVersion, where digit stands before minor, the
    // reverse of Identity. Swapped, major 2, digit 0 and minor 70 would read "2.700".
    return NomProduit(product) + " : " + FirmwareVersion{product, major, digit, minor}.caption();
}

std::optional<Identity> ProbeLegacyIdentity(Transaction& transaction, int32_t deviceId) {
    const ByteArray reply = transaction.LitIdentiteAncienne(deviceId);
    if (transaction.flags().TimeOut) {
        return std::nullopt;
    }
    return Identity::FromReply(reply);
}

std::optional<Identity> ProbeIdentity(Transaction& transaction, int32_t deviceId) {
    const Command command = commands::Identite();
    ByteArray reply;
    if (!transaction.EnvoieCommande(deviceId, command.bytes, kFrameLength, reply,
                                    command.replyLength, "", false, "")) {
        return std::nullopt;
    }
    return Identity::FromReply(reply);
}

}  // namespace mx
