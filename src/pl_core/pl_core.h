// Everything of the policy core and the enforcement in one include.
#pragma once

#include "pl_core/app_name.h"
#include "pl_core/child_notice.h"
#include "pl_core/command.h"
#include "pl_core/config.h"
#include "pl_core/day_text.h"
#include "pl_core/error_text.h"
#include "pl_core/firewall.h"
#include "pl_core/guard.h"
#include "pl_core/guard_service.h"
#include "pl_core/install.h"
#include "pl_core/memory_seams.h"
#include "pl_core/safe_boot.h"
#include "pl_core/seams.h"
#include "pl_core/self_check.h"
#include "pl_core/sentence.h"
#include "pl_core/usage.h"
