// Export jobs.
