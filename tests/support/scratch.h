#pragma once

// Until every suite includes the kit's own headers.
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
