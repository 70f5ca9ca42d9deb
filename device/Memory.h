#pragma once

#include <functional>
#include <string>

#include "device/MainState.h"
#include "link/Transaction.h"
#include "protocol/Bytes.h"
#include "ui/form/Form.h"

namespace mx {

// Byte access to the selected actuator's memories, one exchange per byte, failures reported by
// the exchange itself and left in TimeOut/CrcError. An address or value outside its memory is a
// fault of the caller: it throws std::out_of_range and nothing is sent.
class Memory {
  public:
    // `absentMessage` gives the translated "MXA/MXB Absent" in the current language. The
    // transaction must publish its outcome in `state.link`.
    Memory(Transaction& transaction, MainState& state, std::function<std::string()> absentMessage);

    int LitEEprom(int index);
    int EcritEEprom(int index, int valeur);
    int LitEEpromEXT(int index);
    int EcritEEpromEXT(int index, int valeur);
    int ForceRelectureCompteur();
    bool LitMesures();
    // Reads the version into the caption of `version`, which keeps its text when a read fails.
    bool LitVersion(form::Control& version);

    // Sends any command to the selected actuator with the failure message on; true on a reply.
    bool send(const ByteArray& command, int replyLength, ByteArray& reply);
    bool failed() const { return state_.link.failed(); }

    Transaction& transaction() { return transaction_; }
    MainState& state() { return state_; }

  private:
    int byteExchange(const ByteArray& command, int replyLength);

    Transaction& transaction_;
    MainState& state_;
    std::function<std::string()> absentMessage_;
};

}  // namespace mx
