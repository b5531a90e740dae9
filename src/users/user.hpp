#pragma once
// The signed-in user (see vault/user.hpp, where the data-folder layer keeps it so that the
// records below the users can be written for a user).

#include "vault/user.hpp"

namespace quorvel::users {

using User = vault::User;

} // namespace quorvel::users
