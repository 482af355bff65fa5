#include "Runtime/PreloadManager/PreloadManagerOperation.h"

void AsyncOperation::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemLabelId label = m_Label;
        AsyncOperation* self = this;
        KOLVI_DELETE(self, label);
    }
}

void AsyncOperation::InvokeCompletionEvent()
{
    if (m_Callback)
        m_Callback(this, m_CallbackUserData);
}
