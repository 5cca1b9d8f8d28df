#pragma once
// The request for a rating in an application store. No such store exists for this program,
// so the request asks nothing; its callers keep their own rules of when to ask.
namespace StoreReview {

inline void requestReview()
{
}

} // namespace StoreReview
