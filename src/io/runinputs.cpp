/*
 * Defines each thread's run inputs, initially no zone and zero threads.
 */
#include "runinputs.h"

constinit thread_local RunInputs runinputs_detail::t_inputs{};
