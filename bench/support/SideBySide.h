#pragma once
// Benchmarks only: a figure of ours and the same figure of a reference doing the same work,
// measured in pairs one right after the other (the order swapped every pair), so that the
// machine's load falls on both alike. Reported as the medians of each side and the median
// of the pairs' ratios, with the machine's load average at the start and at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <time.h>
#include <vector>

namespace benchsupport
{
    inline double Median(std::vector<double> values)
    {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
    }

    // The value a `fraction` (0 to 1) of the way up the sorted values, between neighbours.
    inline double Quantile(std::vector<double> values, double fraction)
    {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        const double at = std::clamp(fraction, 0.0, 1.0) * double(values.size() - 1);
        const size_t below = size_t(at);
        const size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (at - double(below)) * (values[above] - values[below]);
    }

    // The processor time of the calling thread, in milliseconds.
    inline double ThreadCpuMs()
    {
        timespec t = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
    }

    // The processor time of every thread of the process (the job workers' too), in microseconds.
    inline double ProcessCpuUs()
    {
        timespec t = {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
    }

    inline double LoadAverage()
    {
        double load[1] = {0.0};
        return getloadavg(load, 1) == 1 ? load[0] : -1.0;
    }

    class SideBySide
    {
      public:
        explicit SideBySide(std::string name) : m_Name(std::move(name)) {}

        void Add(double ours, double reference)
        {
            m_Ours.push_back(ours);
            m_Reference.push_back(reference);
            m_Ratios.push_back(reference > 0.0 ? ours / reference : 0.0);
        }

        double MedianRatio() const { return Median(m_Ratios); }

        // Counters NAME (ours), NAME_ref and NAME_x (the ratio), and the ratios' spread:
        // NAME_x_q1 and NAME_x_q3, the quartiles of the pairs' ratios.
        void Report(benchmark::State& state) const
        {
            state.counters[m_Name] = Median(m_Ours);
            state.counters[m_Name + "_ref"] = Median(m_Reference);
            state.counters[m_Name + "_x"] = MedianRatio();
            state.counters[m_Name + "_x_q1"] = Quantile(m_Ratios, 0.25);
            state.counters[m_Name + "_x_q3"] = Quantile(m_Ratios, 0.75);
        }

      private:
        std::string m_Name;
        std::vector<double> m_Ours, m_Reference, m_Ratios;
    };

    // The load average at construction and at Report, as counters load_start and load_end.
    class LoadWindow
    {
      public:
        LoadWindow() : m_Start(LoadAverage()) {}
        void Report(benchmark::State& state) const
        {
            state.counters["load_start"] = m_Start;
            state.counters["load_end"] = LoadAverage();
        }

      private:
        double m_Start;
    };
} // namespace benchsupport
