/*
 * The shared manager is one function-local static, created on first call.
 */
#include "platform/system/PlayableContentManager.h"

PlayableContentManager& PlayableContentManager::shared()
{
    static PlayableContentManager manager;
    return manager;
}
