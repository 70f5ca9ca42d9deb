#pragma once

namespace mx {

// Asked by the transaction before each exchange, so that what the user asked for meanwhile can
// act between two exchanges of a job that runs.
class ExchangeGate {
  public:
    virtual ~ExchangeGate() = default;
    // Runs what must go first (an urgent job) and says whether the exchange may go; false when
    // the job that runs is to stop here, its exchange not sent.
    virtual bool beforeExchange() = 0;
    // The job running may be stopped from now on (a read), or no longer; the calls nest.
    virtual void setStoppable(bool stoppable) = 0;
    // From any thread: the job running now stops at its next exchange if it may be stopped; a
    // job that may not (a write) runs to its end, only the reads it makes afterwards stop. A job
    // that starts later is not concerned.
    virtual void requestStop() = 0;
};

// While it lives, the job running may be stopped between two exchanges (a read that the user
// cancels, or that the window's closing ends). Without a gate it does nothing.
class StoppableJob {
  public:
    explicit StoppableJob(ExchangeGate* gate) : gate_(gate) {
        if (gate_) {
            gate_->setStoppable(true);
        }
    }
    ~StoppableJob() {
        if (gate_) {
            gate_->setStoppable(false);
        }
    }
    StoppableJob(const StoppableJob&) = delete;
    StoppableJob& operator=(const StoppableJob&) = delete;

  private:
    ExchangeGate* gate_;
};

}  // namespace mx
