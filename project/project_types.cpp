#include "project_types.h"
