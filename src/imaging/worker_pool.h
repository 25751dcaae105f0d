#pragma once
// The worker pool of the pixel operations: the process-wide pool that the
// picture list shares (it lives with the platform code so that every
// subsystem can use it).
#include "platform/worker_pool.h"
