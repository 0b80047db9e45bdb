// The inputs of a run that every thread working for it reads: the time zone
// its dates are shown in and the number of threads a long log is formatted
// on. A run puts its own on the thread that runs it (RunInputsScope), and
// every thread started for the run takes them over from the thread that
// starts it, so two runs in one process may use two zones and two counts.
#ifndef KV_RUNINPUTS_H
#define KV_RUNINPUTS_H

class LocalZone;

struct RunInputs
{
    // The zone of the dates; null: the zone TZ names at each conversion.
    const LocalZone* pZone = nullptr;
    // Threads per long log; 0: the default (ReportThreads()).
    unsigned nThreads = 0;
};

namespace runinputs_detail {
// The calling thread's inputs: read for every time stamp, so a plain
// thread-local object (made when compiling, no call to reach it).
extern constinit thread_local RunInputs t_inputs;
} // namespace runinputs_detail

inline const RunInputs& ThisThreadRunInputs()
{
    return runinputs_detail::t_inputs;
}

// Puts inputs on the calling thread for the life of the object, and those
// that were there back afterwards.
class RunInputsScope
{
  public:
    explicit RunInputsScope(const RunInputs& inputs) : m_previous(runinputs_detail::t_inputs)
    {
        runinputs_detail::t_inputs = inputs;
    }
    ~RunInputsScope() { runinputs_detail::t_inputs = m_previous; }
    RunInputsScope(const RunInputsScope&) = delete;
    RunInputsScope& operator=(const RunInputsScope&) = delete;

  private:
    RunInputs m_previous;
};

#endif
