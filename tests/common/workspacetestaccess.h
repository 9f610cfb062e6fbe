// Lets a test build a workspace over a catalog that create and open would
// not give, such as one opened read-only. Workspace names this struct as its
// friend; every test that needs it includes this one definition.
#pragma once

#include "catalog/catalog.h"
#include "services/workspace.h"

#include <memory>
#include <utility>

namespace pk::services {

struct WorkspaceTestAccess
{
    static std::unique_ptr<Workspace> adopt(std::unique_ptr<pk::catalog::Catalog> catalog)
    {
        return std::unique_ptr<Workspace>(new Workspace(std::move(catalog)));
    }
};

} // namespace pk::services
