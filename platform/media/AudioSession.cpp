/*
 * Every session call is accepted and changes nothing; shared() returns one function-local
 * instance.
 */
#include "platform/media/AudioSession.h"

AudioSession& AudioSession::shared()
{
    static AudioSession session;
    return session;
}

bool AudioSession::setCategory(Category, Mode, QString*)
{
    return true;
}

bool AudioSession::setActive(bool, QString*)
{
    return true;
}
